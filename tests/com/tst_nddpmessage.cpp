/*
 * Checks how NddpMessage classifies, decodes and encodes datagrams, without sockets or an
 * application object. Datagrams built by hand go through kindOf() and fromAnnounce(), so a mistake
 * shared by encoder and decoder cannot hide; the round trip then ties toAnnounce() to the same
 * layout. Table rows probe the exact length limits, the translation of model names and announces
 * cut off in the middle of a field.
 */
#include <QtTest>

#include "nddpmessage.h"

namespace {

// An announce laid out byte by byte, independent of the encoder under test.
QByteArray handMadeAnnounce(const QByteArray &modelText)
{
    QByteArray d("$DDPIAH");
    d += char(0x07);                                  // byte7
    d += char(0x08);                                  // byte8
    d += QByteArray::fromHex("0a4d0002");             // 10.77.0.2
    d += QByteArray::fromHex("c0a80101");             // 192.168.1.1
    d += QByteArray(2, '\0');                         // skipped
    // Little-endian: the bytes 34 12 are the handle 0x1234.
    d += QByteArray::fromHex("3412");                 // handle at offset 19
    d += char(5) + QByteArray("Stage");               // oemName at 21
    d += char(2) + QByteArray("t2");                  // text2
    d += char(0x55);                                  // skipped
    d += char(2) + QByteArray("t3");                  // text3
    d += char(modelText.size()) + modelText;          // model text
    // Seven little-endian 16-bit words, 14 bytes in all; truncatedFields_data() counts back from
    // the end by that size.
    d += QByteArray::fromHex("0100" "0301" "0300" "0400" "0500" "0600" "0700"); // words, word2 = 0x0103
    return d;
}

} // namespace

class TestNddpMessage : public QObject
{
    Q_OBJECT
private slots:
    void kindOf_data();
    void kindOf();
    void decodesEveryField();
    void modelName_data();
    void modelName();
    void truncatedFields_data();
    void truncatedFields();
    void encodeDecodeRoundTrip();
};

// The rows sit on both sides of each limit: an announce counts from 35 bytes, a discovery request
// from 15, and longer ones are accepted. The filler shows that classification does not look into
// the fields.
void TestNddpMessage::kindOf_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("kind");
    const QByteArray announce = handMadeAnnounce("SkuaL");
    const int ignored = int(NddpMessage::Kind::Ignored);
    QTest::newRow("empty") << QByteArray() << ignored;
    QTest::newRow("announce 34 bytes") << (QByteArray("$DDPIAH") + QByteArray(27, 'x')) << ignored;
    QTest::newRow("announce 35 bytes") << (QByteArray("$DDPIAH") + QByteArray(28, 'x'))
                                       << int(NddpMessage::Kind::Announce);
    QTest::newRow("announce full") << announce << int(NddpMessage::Kind::Announce);
    QTest::newRow("announce command only, 20 bytes") << announce.left(20) << ignored;
    QTest::newRow("request 14 bytes") << (QByteArray("$DDPWUC") + QByteArray(7, '\0')) << ignored;
    QTest::newRow("request 15 bytes") << (QByteArray("$DDPWUC") + QByteArray(8, '\0'))
                                      << int(NddpMessage::Kind::DiscoveryRequest);
    QTest::newRow("request with trailing bytes") << (QByteArray("$DDPWUC") + QByteArray(40, 'z'))
                                                 << int(NddpMessage::Kind::DiscoveryRequest);
    QTest::newRow("request encoder") << NddpMessage::discoveryRequest() << int(NddpMessage::Kind::DiscoveryRequest);
    QTest::newRow("set-offline") << QByteArray("$DDPSETOFFLINE!") << int(NddpMessage::Kind::OfflineRequest);
    QTest::newRow("set-offline encoder") << NddpMessage::offlineRequest() << int(NddpMessage::Kind::OfflineRequest);
    // The closing exclamation mark is the fifteenth byte and part of the command, so leaving it
    // out or changing it makes the datagram ignored.
    QTest::newRow("set-offline 14 bytes") << QByteArray("$DDPSETOFFLINE") << ignored;
    QTest::newRow("set-offline wrong last byte") << QByteArray("$DDPSETOFFLINE?") << ignored;
    QTest::newRow("unknown command") << QByteArray("$DDPXYZ") + QByteArray(30, '\0') << ignored;
    QTest::newRow("lower case request") << QByteArray("$ddpwuc") + QByteArray(8, '\0') << ignored;
}

void TestNddpMessage::kindOf()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, kind);
    // Compared as int, the type of the column, so the enum needs no metatype registration.
    QCOMPARE(int(NddpMessage::kindOf(datagram)), kind);
}

// Each checked field has a value of its own, so two swapped fields or a wrong byte order would
// show. The model comes out as ArcoL because only the first word of the text is looked up and
// reported names are translated.
void TestNddpMessage::decodesEveryField()
{
    const NddpMessage msg = NddpMessage::fromAnnounce(handMadeAnnounce("SkuaL 4x1500 W"));
    QCOMPARE(msg.byte7, quint8(7));
    QCOMPARE(msg.byte8, quint8(8));
    QCOMPARE(msg.ipAddress, QHostAddress(QStringLiteral("10.77.0.2")));
    QCOMPARE(msg.secondAddress, QHostAddress(QStringLiteral("192.168.1.1")));
    QCOMPARE(msg.handle, quint16(0x1234));
    QCOMPARE(msg.oemName, QStringLiteral("Stage"));
    QCOMPARE(msg.text2, QStringLiteral("t2"));
    QCOMPARE(msg.text3, QStringLiteral("t3"));
    QCOMPARE(msg.model, QStringLiteral("ArcoL"));
    QCOMPARE(msg.word1, quint16(1));
    QCOMPARE(msg.firmwareVersion(), quint16(0x0103));
    QCOMPARE(msg.word3, quint16(3));
    QCOMPARE(msg.word7, quint16(7));
}

// The first word must match a known name completely, case included. Reported names are translated,
// model names stay as they are, and anything else gives an empty string. SkuaLF must become
// ArcoLF, so a lookup that stops at the prefix SkuaL would fail.
void TestNddpMessage::modelName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("model");
    QTest::newRow("reported name with more words") << "SkuaL 4x1500 W rev B" << "ArcoL";
    QTest::newRow("model name") << "PelionF" << "PelionF";
    QTest::newRow("model name with more words") << "ArcoS  x" << "ArcoS";
    QTest::newRow("reported processor") << "Quill" << "Pelion";
    QTest::newRow("reported fir amplifier") << "SkuaLF" << "ArcoLF";
    QTest::newRow("unknown") << "Heron 3" << "";
    QTest::newRow("case matters") << "skual" << "";
    QTest::newRow("prefix of a name") << "Sku" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks only") << "   " << "";
}

void TestNddpMessage::modelName()
{
    QFETCH(QString, text);
    QFETCH(QString, model);
    QCOMPARE(NddpMessage::modelName(text), model);
    // The same text through a whole announce, to show that decoding applies the same translation.
    const NddpMessage msg = NddpMessage::fromAnnounce(handMadeAnnounce(text.toLatin1()));
    QCOMPARE(msg.model, model);
}

// Cuts one valid announce at chosen offsets. A number that is not completely present reads as 0,
// while a text keeps the characters that arrived. Several rows are shorter than the 35 bytes
// kindOf() asks for, so fromAnnounce() has to check the bounds by itself.
void TestNddpMessage::truncatedFields_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("oemName");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("word7");

    const QByteArray full = handMadeAnnounce("PelionF");
    // The full datagram is 56 bytes here, so the words start at offset 42, right after the model
    // text.
    const int wordsAt = full.size() - 14;
    QTest::newRow("complete") << full << "Stage" << "PelionF" << 0x1234 << 0x0103 << 7;
    QTest::newRow("last word half present") << full.left(full.size() - 1) << "Stage" << "PelionF" << 0x1234
                                            << 0x0103 << 0;
    QTest::newRow("words missing") << full.left(wordsAt) << "Stage" << "PelionF" << 0x1234 << 0 << 0;
    // 45 bytes: word1 is whole at 42 and 43, but only the low byte of word2 is left at 44, so the
    // firmware version is 0.
    QTest::newRow("word2 half present") << full.left(wordsAt + 3) << "Stage" << "PelionF" << 0x1234 << 0 << 0;
    // Leaves "Pelio", which is no known name, so the model is empty although text was read.
    QTest::newRow("model cut") << full.left(wordsAt - 2) << "Stage" << "" << 0x1234 << 0 << 0;
    // The name starts at offset 22, so 25 bytes hold its first three characters.
    QTest::newRow("oem name cut") << full.left(25) << "Sta" << "" << 0x1234 << 0 << 0;
    QTest::newRow("handle half present") << full.left(20) << "" << "" << 0 << 0 << 0;
    QTest::newRow("command only") << full.left(7) << "" << "" << 0 << 0 << 0;

    // Length bytes far beyond the datagram: texts keep what is there.
    QByteArray huge = full.left(21);
    // The first length byte claims 255 characters but five bytes follow. The name takes them all,
    // including the two 0xFF bytes, which would otherwise be read as further lengths.
    huge += char(0xFF) + QByteArray("abc") + char(0xFF) + char(0xFF);
    QTest::newRow("huge length byte") << huge << QString::fromLatin1("abc\xff\xff") << "" << 0x1234 << 0 << 0;
    QByteArray allFF(300, char(0xFF));
    allFF.replace(0, 7, "$DDPIAH");
    // The name gets its full 255 characters from offsets 22 to 276. The next text claims 255 as
    // well and uses up the remaining 22 bytes, so nothing is left for the model or the words.
    QTest::newRow("all bytes 0xff") << allFF << QString(255, QChar(0xFF)) << "" << 0xFFFF << 0 << 0;
}

void TestNddpMessage::truncatedFields()
{
    QFETCH(QByteArray, datagram);
    const NddpMessage msg = NddpMessage::fromAnnounce(datagram);
    QTEST(msg.oemName, "oemName");
    QTEST(msg.model, "model");
    QTEST(int(msg.handle), "handle");
    QTEST(int(msg.firmwareVersion()), "firmware");
    QTEST(int(msg.word7), "word7");
}

// Not every field returns unchanged: an overlong text is cut to what one length byte can express,
// and a reported model name comes back translated. Fields left unset here are not compared.
void TestNddpMessage::encodeDecodeRoundTrip()
{
    NddpMessage sent;
    sent.byte7 = 1;
    sent.byte8 = 2;
    sent.ipAddress = QHostAddress(QStringLiteral("10.77.0.9"));
    sent.secondAddress = QHostAddress(QStringLiteral("10.77.0.10"));
    sent.handle = 0xBEEF;
    sent.oemName = QString::fromLatin1("B\xfchne links"); // Latin-1 survives
    sent.text2 = QString(300, QLatin1Char('x'));          // cut to 255
    sent.model = QStringLiteral("SkuaSF");
    // firmwareVersion() reads this word.
    sent.word2 = 0x0210;
    sent.word5 = 0xFFFF;

    const QByteArray bytes = sent.toAnnounce();
    // Pins the handle's offset and byte order directly, since a round trip alone would also pass
    // if both directions were wrong in the same way.
    QCOMPARE(bytes.mid(19, 2), QByteArray::fromHex("efbe"));
    QCOMPARE(int(NddpMessage::kindOf(bytes)), int(NddpMessage::Kind::Announce));
    const NddpMessage got = NddpMessage::fromAnnounce(bytes);
    QCOMPARE(got.byte7, sent.byte7);
    QCOMPARE(got.byte8, sent.byte8);
    QCOMPARE(got.ipAddress, sent.ipAddress);
    QCOMPARE(got.secondAddress, sent.secondAddress);
    QCOMPARE(got.handle, sent.handle);
    QCOMPARE(got.oemName, sent.oemName);
    QCOMPARE(got.text2, sent.text2.left(255));
    QCOMPARE(got.model, QStringLiteral("ArcoSF"));
    QCOMPARE(got.firmwareVersion(), quint16(0x0210));
    QCOMPARE(got.word5, quint16(0xFFFF));
}

QTEST_APPLESS_MAIN(TestNddpMessage)
#include "tst_nddpmessage.moc"
