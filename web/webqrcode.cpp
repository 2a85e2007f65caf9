/*
 * Turns a text into QR modules with libqrencode, at error correction level M.
 */
#include "webqrcode.h"

#include <qrencode.h>

WebQrCode WebQrCode::encode(const QString &text)
{
    WebQrCode code;
    if (text.isEmpty())
        return code;
    const QByteArray utf8 = text.toUtf8();
    QRcode *qr = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!qr)
        return code;
    code.size = qr->width;
    code.modules.resize(qr->width * qr->width);
    // Only the lowest bit of each libqrencode byte says dark or light.
    for (int i = 0; i < code.modules.size(); ++i)
        code.modules[i] = (qr->data[i] & 1) != 0;
    QRcode_free(qr);
    return code;
}
