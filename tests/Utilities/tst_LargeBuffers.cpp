#include "Utilities/LargeBuffers.h"

#include <QFile>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

// What the allocator does with a long text's buffer made and dropped on a thread other than the
// GUI thread, as a document for "Show all" is: it comes from the thread's heap, not a mapping of its
// own, and what it leaves free goes back to the system, at once from the top of a heap, from below
// the top when asked once the application is idle.
class LargeBuffersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFreedBufferAtTheTopGoesBackOnAnyThread()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("The address sanitizer's allocator stands in for the system's, whose heaps this is about");
#endif
        LargeBuffers::reuseFreedBuffers();
        for (const qsizetype megabytes : {4, 16}) {
            const size_t bytes = size_t(megabytes) << 20;
            struct mallinfo2 before {};
            struct mallinfo2 held {};
            struct mallinfo2 after {};
            bool made = false;
            QThread *worker = QThread::create([&] {
                before = mallinfo2();
                void *buffer = std::malloc(bytes);
                if (!buffer)
                    return;
                made = true;
                touchPages(buffer, bytes);
                held = mallinfo2();
                std::free(buffer);
                after = mallinfo2();
            });
            worker->start();
            QVERIFY(worker->wait(30000));
            delete worker;
            QVERIFY(made);
            // Not a mapping of its own, which would cost a fresh page per page each time...
            QCOMPARE(held.hblkhd, before.hblkhd);
            // ... and not kept free in the heap once freed.
            QVERIFY2(after.fordblks < before.fordblks + bytes / 2,
                     qPrintable(QStringLiteral("%1 MiB: %2 free bytes before, %3 after")
                                    .arg(megabytes)
                                    .arg(before.fordblks)
                                    .arg(after.fordblks)));
        }
    }

    // A buffer freed below one still in use stays in its heap, until it is given back, from
    // whichever thread that is asked.
    void whatIsKeptBelowTheTopIsGivenBack()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("The address sanitizer's allocator stands in for the system's, whose heaps this is about");
#endif
        LargeBuffers::reuseFreedBuffers();
        constexpr size_t bytes = size_t(24) << 20;
        qint64 kept = 0;
        void *above = nullptr;
        QThread *worker = QThread::create([&] {
            void *buffer = std::malloc(bytes);
            if (!buffer)
                return;
            touchPages(buffer, bytes);
            // Above the buffer in the heap: it holds the freed buffer in place.
            above = std::malloc(size_t(2) << 20);
            std::free(buffer);
            kept = residentBytes();
        });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        QVERIFY(kept > 0);
        LargeBuffers::giveBackFreed();
        const qint64 after = residentBytes();
        std::free(above);
        QVERIFY2(after <= kept - qint64(bytes / 2),
                 qPrintable(QStringLiteral("%1 resident bytes kept, %2 after").arg(kept).arg(after)));
    }

private:
    // Writes every page of the buffer, so that all of them are resident. Through a volatile
    // pointer: a memset of a buffer freed unread is a dead store an optimised build drops.
    static void touchPages(void *buffer, size_t bytes)
    {
        auto *bytesOf = static_cast<volatile unsigned char *>(buffer);
        const auto page = size_t(sysconf(_SC_PAGESIZE));
        for (size_t at = 0; at < bytes; at += page)
            bytesOf[at] = 1;
    }

    static qint64 residentBytes()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
    }
};

QTEST_GUILESS_MAIN(LargeBuffersTest)
#include "tst_LargeBuffers.moc"
