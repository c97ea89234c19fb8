#pragma once
// The parameter editors as the main window sees them: a widget that shows and edits the one
// parameter record in place, in the mode's own layout. The main window puts it into a
// sub-window, handles closing, and asks it to validate and store before a save or a write.
// The editors never close themselves and reach the main window only through IEditorHost.

#include "language/gui/Langform.h"
#include "params/Data.h"

#include "language/Win32msg.h"

#include <QPoint>

class QTabWidget;

namespace kvr4 {

class TEditN;

class IEditorHost { // implemented by the main window
public:
    virtual ~IEditorHost() = default;
    virtual void aSaveExecute() = 0;  // the editor's Save button (rkSave / tsSave)
    virtual void aWriteExecute() = 0; // the editor's Send button (rkSend / tsSend)
};

class TParamEditor : public TLangWidget {
    Q_OBJECT

public:
    TParamEditor(ParamSetRecord& record, IEditorHost& host, QWidget* parent = nullptr);
    ~TParamEditor() override;

    virtual AdapterMode Mode() const = 0;
    virtual void LoadFields() = 0;  // record -> controls (also called when first shown)
    virtual void StoreFields() = 0; // controls -> record
    // EditorValid := true; the field being edited runs its exit check as if the focus moved
    // to the page control; then every field of the editor is checked (CheckFields), not only
    // the one being edited. The focus goes to the page control when all is well; otherwise
    // the page with the first bad field is in front, the field has the focus and its warning
    // has been shown. Returns EditorValid.
    virtual bool ValidateEditor();
    bool EditorValid = true;
    // Whether a field holds typed text that has not been checked and stored yet (closing the
    // set would lose it).
    bool HasPendingInput() const;
    // Top-left corner in the client area: centred in the area the sub-window lies in (never
    // above or left of it), or (0, 0) when the editor is not placed in one.
    virtual QPoint InitialPosition() const = 0;

    // After a language change and PlugWindowTexts: the texts that code put in (list items
    // looked up by key, button captions) follow the new language.
    virtual void LanguageChanged() {}

    // The page control whose pages carry the tags of the fields on them.
    virtual QTabWidget* PageControl() const = 0;
    // Brings the field's page to the front (every page whose tag equals the field's tag,
    // in page order) and gives the field the focus.
    void FocusErrorField(QWidget* field);

    // The editor shown at the moment, if any (at most one exists).
    static TParamEditor* Current();

protected:
    // The numeric field left with a value out of its range: the warning with the range,
    // its page to the front, EditorValid cleared.
    void EditError(TEditN* field);
    // Centred position for InitialPosition.
    QPoint CentredPosition() const;
    // Every field in page order, as a save or a write needs it: numbers within their
    // ranges, texts storable, and the editor's own rules. On the first fault: its warning,
    // FocusErrorField, false.
    virtual bool CheckFields() = 0;
    // The common checks of one field: a number within its range ("OutOfRange"), a text the
    // record can hold ("NotLatin1"). False after the warning and FocusErrorField.
    bool CheckField(TEditN* field);
    // The warning for a field and the field brought to the front with the focus.
    void RefuseField(QWidget* field, const char* key, const MsgArgs& args);
    // Runs once, when the editor is first shown: the active page, LoadFields, button texts.
    virtual void FormShow() = 0;
    void showEvent(QShowEvent* event) override;

    ParamSetRecord& Record;
    IEditorHost& Host;

private:
    // Fields left behind on a page that was turned away run their exit check.
    void CheckHiddenFields();
    bool shown_ = false;
};

// nullptr for a mode other than 1 or 2.
TParamEditor* CreateParamEditor(AdapterMode mode, ParamSetRecord& record, IEditorHost& host,
                                QWidget* parent = nullptr);

// Copies the controls of the current editor into the record when an editor exists; returns
// whether one did (before a file is written).
bool StoreEditorFieldsIfOpen();

} // namespace kvr4
