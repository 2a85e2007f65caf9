/*
 * Checks that JsonFile writes documents it can read back, rejects damaged or oversized input with
 * the right error, and keeps an existing file when a write fails. The round trip examines the
 * bytes on disk with Qt's own functions before JsonFile reads them back, so a mistake shared by
 * its writer and reader still shows. The error cases feed hand-made buffers straight to decode(),
 * built from qCompress output with exchanged headers or deflated by bomb(). Peak memory is reset
 * before the work and checked after it.
 */
#include "jsonfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

#include "../peakmemory.h"

class TestJsonFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void decodeErrors_data();
    void decodeErrors();
    void missingFileCannotBeRead();
    void oversizedFileIsNotRead();
    void failedWriteKeepsOldFile();
    void fullDiskKeepsOldFile();

private:
    // The size tells documents apart: finding sample(2) on disk after a failed write of a larger
    // sample shows which one survived.
    static QJsonDocument sample(int size = 4);
    static QByteArray bomb(quint32 announced, qint64 inflatedSize);
};

// A small compressed buffer of `inflatedSize` spaces under the length header
// `announced`, deflated in pieces so the test never holds the inflated text.
QByteArray TestJsonFile::bomb(quint32 announced, qint64 inflatedSize)
{
    // Four placeholder bytes, overwritten at once with the announced length in the order
    // qUncompress expects; the zlib stream is appended behind them.
    QByteArray out(4, '\0');
    qToBigEndian(announced, reinterpret_cast<uchar *>(out.data()));
    z_stream stream {};
    deflateInit(&stream, 9);
    const QByteArray piece(1 << 20, ' ');
    char buffer[1 << 16];
    // Each pass feeds up to 1 MiB, and the one with at most 1 MiB left ends the stream: 2^28 bytes
    // take 256 passes, the last with left equal to the piece size. A size of 0 still makes one
    // pass, which writes a valid empty stream.
    for (qint64 left = inflatedSize; left >= 0; left -= piece.size()) {
        const bool last = left <= piece.size();
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        stream.avail_in = uInt(last ? left : piece.size());
        // A full output buffer means deflate may hold more, so it is called again until it leaves
        // room; moving on to the next piece earlier would drop input not yet consumed.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return out;
}

QJsonDocument TestJsonFile::sample(int size)
{
    QJsonArray machines;
    for (int i = 0; i < size; ++i)
        machines.append(QJsonObject{{"handle", 65536 + i}, {"name", QStringLiteral("Stage left %1").arg(i)}});
    return QJsonDocument(QJsonObject{{"machines", machines}, {"version", 1.8}});
}

void TestJsonFile::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("compressed extension") << "show.crd" << true;
    QTest::newRow("plain json") << "show.json" << false;
    QTest::newRow("extension in capitals is plain") << "SHOW.CRD" << false;
    QTest::newRow("extension inside the name is plain") << "show.crd.json" << false;
}

void TestJsonFile::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(bool, compressed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(JsonFile::write(path, sample(), ".crd"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (compressed) {
        // The compressed form: big-endian length of the text, then a zlib stream.
        const QByteArray text = qUncompress(bytes);
        QCOMPARE(qFromBigEndian<quint32>(bytes.constData()), quint32(text.size()));
        QCOMPARE(QJsonDocument::fromJson(text), sample());
    } else {
        QCOMPARE(bytes, sample().toJson(QJsonDocument::Indented));
    }
    const JsonFile::ReadResult result = JsonFile::read(path, ".crd");
    QVERIFY2(result.ok(), qPrintable(result.errorText));
    QCOMPARE(result.document, sample());
}

void TestJsonFile::decodeErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<int>("error");
    const int notCompressed = int(JsonFile::ReadError::NotCompressed);
    const int notJson = int(JsonFile::ReadError::NotJson);
    // Announces 4,294,967,295 bytes. mid(4) cuts off the true length that qCompress puts in front,
    // leaving a sound stream behind a false header.
    QByteArray huge("\xff\xff\xff\xff", 4);
    huge += qCompress("{}").mid(4);
    QTest::newRow("empty compressed") << QByteArray() << true << notCompressed;
    QTest::newRow("three bytes") << QByteArray("abc") << true << notCompressed;
    QTest::newRow("plain text as compressed") << QByteArray("{\"a\": 1}") << true << notCompressed;
    QTest::newRow("huge announced length") << huge << true << notCompressed;
    // Within the limit, but far more than ten bytes of zlib stream can give.
    QByteArray overstated("\x00\x10\x00\x00", 4);
    overstated += qCompress("{}").mid(4);
    QTest::newRow("announced length beyond the stream") << overstated << true << notCompressed;
    // The header does not decide how much is inflated: the stream does, up to the cap.
    QByteArray lying("\x00\x00\x00\x01", 4);
    lying += qCompress(sample(50).toJson()).mid(4);
    QTest::newRow("length header says 1") << lying << true << notCompressed;
    // 256 MiB of spaces under a header that equals the cap: checking the header alone would let
    // this through.
    QTest::newRow("zip bomb under an honest-looking header")
        << bomb(quint32(JsonFile::MaxTextSize), qint64(1) << 28) << true << notCompressed;
    QTest::newRow("zip bomb under a small header") << bomb(100, qint64(1) << 28) << true << notCompressed;
    QTest::newRow("stream beyond the cap, header honest")
        << bomb(quint32(JsonFile::MaxTextSize) + 1, qint64(JsonFile::MaxTextSize) + 1) << true << notCompressed;
    // Valid JSON, but tiny values that would parse into many times the text's size.
    QByteArray values(JsonFile::MaxTextSize - 6, ',');
    // Every even position becomes a 0, so four characters would read 0,0, and the brackets with a
    // last 0 make [0,0,0]. The length must be even to end on a comma. The whole is three bytes
    // under MaxTextSize, so the size cap alone does not refuse it.
    for (int i = 0; i < values.size(); i += 2)
        values[i] = '0';
    values = "[" + values + "0]";
    QTest::newRow("millions of values") << values << false << notJson;
    // This text inflates within the cap, so the error has to come from the JSON stage: notJson,
    // not notCompressed.
    QTest::newRow("millions of values, compressed") << qCompress(values, 1) << true << notJson;
    QTest::newRow("truncated stream") << qCompress(sample(50).toJson()).left(40) << true << notCompressed;
    QTest::newRow("compressed non-json") << qCompress("not json") << true << notJson;
    QTest::newRow("plain non-json") << QByteArray("not json") << false << notJson;
    QTest::newRow("plain truncated json") << sample().toJson().left(20) << false << notJson;
    QTest::newRow("compressed file read as plain") << qCompress(sample().toJson()) << false << notJson;
}

void TestJsonFile::decodeErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, compressed);
    QFETCH(int, error);
    // Reset only once the row's input exists, so that building it does not count towards the peak.
    PeakMemory::reset();
    const JsonFile::ReadResult result = JsonFile::decode(bytes, compressed);
    QCOMPARE(int(result.error), error);
    QVERIFY(!result.errorText.isEmpty());
    QVERIFY(result.document.isNull());
    const QString memory = PeakMemory::exceeds(300);
    QVERIFY2(memory.isEmpty(), qPrintable(memory));
}

void TestJsonFile::oversizedFileIsNotRead()
{
    QTemporaryDir dir;
    PeakMemory::reset();
    // One name for each branch: plain text and, by the .crd suffix, compressed. Both must fail as
    // CannotRead, not with the NotJson or NotCompressed that decoding would report.
    for (const QString &name : { QStringLiteral("huge.json"), QStringLiteral("huge.crd") }) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sparse: a gigabyte that takes no room on the disk.
        QVERIFY(file.resize(qint64(1) << 30));
        file.close();
        const JsonFile::ReadResult result = JsonFile::read(file.fileName(), ".crd");
        QCOMPARE(result.error, JsonFile::ReadError::CannotRead);
        QVERIFY(result.errorText.contains("more than any file of ours holds"));
    }
    const QString memory = PeakMemory::exceeds(300);
    QVERIFY2(memory.isEmpty(), qPrintable(memory));
}

void TestJsonFile::missingFileCannotBeRead()
{
    QTemporaryDir dir;
    const JsonFile::ReadResult result = JsonFile::read(dir.filePath("absent.crd"), ".crd");
    QCOMPARE(result.error, JsonFile::ReadError::CannotRead);
    QCOMPARE(JsonFile::describe(result.error), QStringLiteral("cannot read"));
}

// Two ways for a write to fail: the target's directory does not exist, or the target's name
// belongs to a directory. Both must return false.
void TestJsonFile::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("show.json");
    QVERIFY(JsonFile::write(path, sample(2)));
    // A directory in the way of the temporary file's rename: the commit fails.
    QVERIFY(!JsonFile::write(dir.filePath("missing/show.json"), sample(3)));
    QVERIFY(QDir(dir.path()).mkdir("taken.json"));
    QVERIFY(!JsonFile::write(dir.filePath("taken.json"), sample(3)));
    QCOMPARE(JsonFile::read(path).document, sample(2));
}

void TestJsonFile::fullDiskKeepsOldFile()
{
    // A small tmpfs stands for a full disk. Mounting it needs the private mount
    // namespace that ./test runs in; never mount on the machine's own tree.
    const QString own = QFile::symLinkTarget("/proc/self/ns/mnt");
    // Equal link targets mean this process shares the mount namespace of process 1, and so the
    // machine's own tree. QFAIL returns from the test before anything is mounted.
    if (own.isEmpty() || own == QFile::symLinkTarget("/proc/1/ns/mnt"))
        QFAIL("this test mounts a small file system: run it through ./test, which gives it a private mount namespace");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY2(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) == 0,
             "mount of a small tmpfs failed");
    const QString path = dir.filePath("show.json");
    QVERIFY(JsonFile::write(path, sample(2)));
    QVERIFY(!JsonFile::write(path, sample(4000))); // far larger than 64 KiB
    QCOMPARE(JsonFile::read(path).document, sample(2));
    // The files go while the tmpfs is mounted; the mount point itself can only be removed after
    // umount, which QTemporaryDir does when it goes out of scope.
    QDir(dir.path()).removeRecursively();
    QProcess::execute("umount", {dir.path()});
}

QTEST_GUILESS_MAIN(TestJsonFile)
#include "tst_jsonfile.moc"
