#pragma once
// Takes the addresses the program hands to the desktop, so nothing is really opened.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace dumfr::testing {

class UrlRecorder : public QObject {
    Q_OBJECT

  public:
    explicit UrlRecorder(const QString& scheme) : scheme_(scheme) {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(scheme_); }

    QList<QUrl> urls;

  public slots:
    void open(const QUrl& url) { urls << url; }

  private:
    QString scheme_;
};

}  // namespace dumfr::testing
