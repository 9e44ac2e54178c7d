#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace vm {

struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// Limits of one HTTP/1.1 exchange.
struct HttpBounds {
    int connectMs;          // name look-up, connect and sending the request
    int replyMs;            // from then until the whole answer has arrived
    qint64 maxHeaderBytes;  // status line and header fields
    qint64 maxBodyBytes;    // the body, however it is framed
};

// One request over plain HTTP ("Connection: close"), the answer read with
// blocking waits: for worker threads only. The answer is read by
// HttpAnswerReader and held to `bounds` as it arrives: an announced length past the body bound, more header or body bytes
// (with or without an end: a chunked body without its last chunk, a body until
// the connection closes) and a deadline passed end the exchange at once.
// Throws SoapError (with the address first) for every failure; any status comes
// back with its body.
HttpAnswer boundedHttpExchange(const QUrl &url, const QByteArray &method,
                               const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                               const HttpBounds &bounds);

} // namespace vm
