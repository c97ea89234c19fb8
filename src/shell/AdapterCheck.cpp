#include "shell/AdapterCheck.h"

#include "language/Settings.h"
#include "language/Win32lib.h"
#include "params/FieldTable.h"
#include "shell/CompareForm.h"
#include "shell/HistoryForm.h"

#include <QPointer>
#include <QWidget>

#include <cstring>

namespace kvr4 {

namespace {

constexpr const char* kSection = "Application";
constexpr const char* kVerifyKey = "Verify";

QPointer<TCompareForm>& compareWindow() {
    static QPointer<TCompareForm> w;
    return w;
}

QPointer<THistoryForm>& historyWindow() {
    static QPointer<THistoryForm> w;
    return w;
}

template <class Form> void showOnce(QPointer<Form>& slot, Form* form) {
    if (slot) {
        slot->close();
    }
    slot = form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(false);
    form->show();
    form->raise();
    form->activateWindow();
}

} // namespace

bool VerifyAfterWriting() {
    const std::string value = ReadINIString(AppINIname(), kSection, kVerifyKey);
    return value.empty() || ReadINIFlag(AppINIname(), kSection, kVerifyKey);
}

void SetVerifyAfterWriting(bool on) {
    WriteINIString(AppINIname(), kSection, kVerifyKey, on ? "TRUE" : "FALSE");
}

TCompareForm* CompareWithAdapter(QWidget* parent, const ParamSetRecord& openSet, int mode,
                                 const std::string& port, const TAdapterReader& read,
                                 const std::string& identity) {
    TCompareInput input;
    input.OpenSet = openSet;
    input.Mode = static_cast<std::uint32_t>(mode);
    if (mode == amTS) {
        input.Adapter.Ts.TsVersion = kTsVersion;
    }
    if (!read(mode, input.Adapter, port)) {
        return nullptr;
    }
    input.Identity = identity;
    for (const FieldInfo* f : FieldsOfMode(input.Mode)) {
        if (f->group != FieldGroup::Header &&
            std::memcmp(openSet.bytes() + f->offset, input.Adapter.bytes() + f->offset, f->width) !=
                0) {
            input.Differing.emplace_back(f->name);
        }
    }
    auto* form = new TCompareForm(std::move(input), parent);
    showOnce(compareWindow(), form);
    return form;
}

QWidget* ShowHistoryWindow(QWidget* parent) {
    auto* form = new THistoryForm(parent);
    showOnce(historyWindow(), form);
    return form;
}

} // namespace kvr4
