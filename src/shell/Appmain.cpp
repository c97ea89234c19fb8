#include "shell/Appmain.h"

namespace kvr4 {

TAppForm::TAppForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("AppForm");
    setWindowTitle("KVR4-Parameter");
    resize(632, 434);
}

} // namespace kvr4
