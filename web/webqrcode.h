#pragma once

#include <QString>
#include <QVector>

// The QR code of a text (the page's address) as its square of modules,
// row by row, true for dark; empty when the text cannot be encoded.
struct WebQrCode
{
    int size = 0;
    QVector<bool> modules;

    static WebQrCode encode(const QString &text);
};
