#pragma once
// The small window that names the program, its author and its home page.

#include <QWidget>

#include "program/control_table.h"

class QPushButton;

namespace dumfr {

class AboutWindow : public QWidget {
    Q_OBJECT

  public:
    // authorLine and homepageHost are UTF-8.
    AboutWindow(const QString& authorLine, const QString& homepageHost);

    QPushButton* OkButton() const { return ok_; }
    QString TextOf(int control) const;

  protected:
    // Without a system menu the window has no way to be closed but a control.
    void closeEvent(QCloseEvent* event) override;

  private:
    QPushButton* ok_ = nullptr;
};

}  // namespace dumfr
