/*
 * Downloads an HTTP or HTTPS address into a local file and blocks the caller until the transfer
 * ends. A local event loop runs while chunks are written as they arrive; the deadline, the size
 * limit and write errors all clear one shared flag and abort the reply. After the loop the
 * remaining bytes, the status code and the flush are checked before success is reported.
 */
#include "app/http_download.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace dumfr {

bool HttpDownload::Fetch(const std::string& url, const std::string& localPath) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return false;
    }
    QFile file(QString::fromUtf8(localPath.data(), static_cast<qsizetype>(localPath.size())));
    // A file already at this path is emptied here, before the transfer starts, and is removed if
    // the transfer fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // This limit ends a transfer that stalls; the deadline timer below ends one that trickles on
    // but takes too long as a whole.
    request.setTransferTimeout(timeoutMs_);
    QNetworkReply* reply = manager.get(request);

    bool ok = true;
    qint64 received = 0;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        ok = false;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > maxBytes_) {
            ok = false;
            reply->abort();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            ok = false;
            reply->abort();
        }
    });
    // An abort also emits finished, so the failure paths leave the loop this way too.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs_);
    // A reply that has already finished would not emit the signal again, and the loop would never
    // end.
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    deadline.stop();

    if (ok && reply->error() == QNetworkReply::NoError) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        ok = received <= maxBytes_ && file.write(rest) == rest.size();
    } else {
        ok = false;
    }
    // Without an HTTP answer the attribute is missing, toInt gives 0, and the fetch fails.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        ok = false;
    }
    // The connected lambdas refer to local variables, so they are cut off before the reply goes.
    reply->disconnect();
    delete reply;
    if (!file.flush()) {
        ok = false;
    }
    file.close();
    if (!ok) {
        // A broken transfer leaves no half file behind.
        file.remove();
    }
    return ok;
}

}  // namespace dumfr
