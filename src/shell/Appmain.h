#pragma once
// The main window of the desktop program.

#include <QMainWindow>

namespace kvr4 {

class TAppForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TAppForm(QWidget* parent = nullptr);
};

} // namespace kvr4
