#pragma once
// The small window that names the program, its author and its home page.

#include <QWidget>

class QPushButton;

namespace dumfr {

// Numbers of the About window and its controls.
enum AboutId : int {
    AboutWindowId = 9874,
    AboutAuthorText = 9875,
    AboutTitleText = 9876,
    AboutHomepageText = 9877,
    AboutOkButton = 9878,
};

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
