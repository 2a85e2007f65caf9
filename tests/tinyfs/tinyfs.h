#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A tmpfs of a few pages mounted on a temporary folder, in a mount namespace
// of the test's own, so that nothing of it reaches the machine's tree and it
// goes when the test ends. It stands for a full disk (fill()), a disk with one
// free page (fill(1)) and a read-only folder (makeReadOnly()).
//
// TinyFs::isolate() must run first in main(), before any thread starts.
class TinyFs
{
public:
    static constexpr int PageSize = 4096;

    // Enters a mount namespace of the process's own (inside a user namespace of
    // its own when the process is not root) and keeps its mounts from the
    // machine's. Records why when it cannot; mount() then says so.
    static void isolate();

    explicit TinyFs(int sizeKiB = 64);
    ~TinyFs();
    TinyFs(const TinyFs &) = delete;
    TinyFs &operator=(const TinyFs &) = delete;

    // False, with the reason in `error`, when the file system could not be mounted.
    bool mount(QString *error);
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Fills the file system with a filler file until `freePages` pages are left.
    bool fill(int freePages, QString *error);
    // Remounts the file system read-only.
    bool makeReadOnly(QString *error);
    // Free pages as the file system counts them.
    qint64 freePages() const;
    // The names in the root folder besides the filler, sorted.
    QStringList entries() const;

    static QByteArray readAll(const QString &path);

private:
    QTemporaryDir m_dir;
    int m_sizeKiB;
    bool m_mounted = false;
};

// Runs `TestClass` in its own mount namespace: QTEST_MAIN with TinyFs::isolate() first.
#define TINYFS_TEST_MAIN(TestClass, ApplicationClass)                                                        \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        TinyFs::isolate();                                                                                   \
        ApplicationClass app(argc, argv);                                                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestClass test;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
