#include "editors/ParamEditor.h"

#include "editors/Editval.h"
#include "editors/Rkparam.h"
#include "editors/Tsparam.h"
#include "language/Win32msg.h"

#include <QMdiSubWindow>
#include <QTabWidget>

#include <algorithm>

namespace kvr4 {

namespace {
TParamEditor* gCurrent = nullptr;
} // namespace

TParamEditor::TParamEditor(ParamSetRecord& record, IEditorHost& host, QWidget* parent)
    : TLangWidget(parent), Record(record), Host(host) {
    gCurrent = this;
}

TParamEditor::~TParamEditor() {
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
    // Fields may still lose the focus while the widgets are taken down; their events must
    // not reach handlers of the part of the editor that is gone already.
    for (QObject* child : findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

TParamEditor* TParamEditor::Current() {
    return gCurrent;
}

bool StoreEditorFieldsIfOpen() {
    if (gCurrent == nullptr) {
        return false;
    }
    gCurrent->StoreFields();
    return true;
}

void TParamEditor::showEvent(QShowEvent* event) {
    TLangWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        if (QTabWidget* page = PageControl()) {
            connect(page, &QTabWidget::currentChanged, this, &TParamEditor::CheckHiddenFields);
        }
        FormShow();
    }
}

void TParamEditor::CheckHiddenFields() {
    for (TEditN* field : findChildren<TEditN*>()) {
        if (field->IsEntered() && !field->isVisible()) {
            field->LeaveField();
        }
    }
}

// The exit check runs here for the field being edited, rather than from the focus event
// that moving the focus would cause: that event does not come while the window is not the
// active one, and the check must run all the same before a save or a write. The Save and
// Send buttons take the focus by Tab only (see the layout files), so that a click on them
// leaves the field to this check alone instead of checking it twice.
//
// The field being edited is only the first check: a value loaded from a file, read from a TAP
// text, or changed by another field (a lower highest station address) has never had the
// focus, and must not reach the adapter or a file unchecked either.
bool TParamEditor::ValidateEditor() {
    EditorValid = true;
    for (TEditN* field : findChildren<TEditN*>()) {
        if (field->IsEntered()) {
            field->LeaveField();
        }
    }
    if (EditorValid && !CheckFields()) {
        EditorValid = false;
    }
    if (EditorValid) {
        if (QTabWidget* page = PageControl()) {
            page->setFocus(Qt::OtherFocusReason);
        }
    }
    return EditorValid;
}

void TParamEditor::FocusErrorField(QWidget* field) {
    if (field == nullptr) {
        return;
    }
    const QVariant tag = field->property(kTagProperty);
    if (QTabWidget* page = PageControl(); page != nullptr && tag.isValid()) {
        for (int i = 0; i < page->count(); ++i) {
            if (page->widget(i)->property(kTagProperty).toInt() == tag.toInt()) {
                page->setCurrentIndex(i);
            }
        }
    }
    // A field without a page tag (the text fields) brings the page that holds it.
    if (QTabWidget* page = PageControl();
        page != nullptr && !page->currentWidget()->isAncestorOf(field)) {
        for (int i = 0; i < page->count(); ++i) {
            if (page->widget(i)->isAncestorOf(field)) {
                page->setCurrentIndex(i);
            }
        }
    }
    if (auto* edit = qobject_cast<TEditN*>(field)) {
        edit->TakeFocus();
    } else {
        field->setFocus(Qt::OtherFocusReason);
    }
}

void TParamEditor::EditError(TEditN* field) {
    Warning("OutOfRange",
            {field->EditMinValue().toStdString(), field->EditMaxValue().toStdString()});
    FocusErrorField(field);
    EditorValid = false;
}

bool TParamEditor::HasPendingInput() const {
    for (const TEditN* field : findChildren<TEditN*>()) {
        if (field->IsEntered() && field->text() != field->EntryText()) {
            return true;
        }
    }
    return false;
}

// The field's page is in front before the warning opens, so that the warning is read beside
// the value it speaks of (the field was not the one being edited).
void TParamEditor::RefuseField(QWidget* field, const char* key, const MsgArgs& args) {
    FocusErrorField(field);
    Warning(key, args);
    FocusErrorField(field);
    EditorValid = false;
}

bool TParamEditor::CheckField(TEditN* field) {
    if (field->EditType() == etString) {
        if (const auto bad = FirstUnstorable(field->text())) {
            RefuseField(field, "NotLatin1", {DescribeCharacter(*bad).toStdString()});
            return false;
        }
        return true;
    }
    if (!field->IsDataValid()) {
        RefuseField(field, "OutOfRange",
                    {field->EditMinValue().toStdString(), field->EditMaxValue().toStdString()});
        return false;
    }
    return true;
}

QPoint TParamEditor::CentredPosition() const {
    const QWidget* frame = this;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame = sub;
    }
    const QWidget* area = frame->parentWidget();
    if (area == nullptr) {
        return {0, 0};
    }
    const QSize size = frame->isVisible() ? frame->size() : frame->sizeHint();
    // An editor larger than the area keeps its title bar in reach.
    return {std::max(0, (area->width() - size.width()) / 2),
            std::max(0, (area->height() - size.height()) / 2)};
}

TParamEditor* CreateParamEditor(AdapterMode mode, ParamSetRecord& record, IEditorHost& host,
                                QWidget* parent) {
    switch (mode) {
    case AdapterMode::Rk512:
        return new TRKparamForm(record, host, parent);
    case AdapterMode::Ts:
        return new TTSparamForm(record, host, parent);
    }
    return nullptr;
}

} // namespace kvr4
