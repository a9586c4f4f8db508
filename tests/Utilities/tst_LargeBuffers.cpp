#include "Utilities/LargeBuffers.h"

#include <QTest>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

// What the allocator does with a long text's buffer made and dropped on a thread other than the
// GUI thread, as a document for "Show all" is: it comes from the thread's heap, and stays there
// for the next one instead of going back to the system.
class LargeBuffersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFreedBufferIsKeptForTheNextOneOnAnyThread()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("The address sanitizer's allocator stands in for the system's, whose heaps this is about");
#endif
        LargeBuffers::reuseFreedBuffers();
        for (const qsizetype megabytes : {1, 16}) {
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
                std::memset(buffer, 1, bytes);
                held = mallinfo2();
                std::free(buffer);
                after = mallinfo2();
            });
            worker->start();
            QVERIFY(worker->wait(30000));
            delete worker;
            QVERIFY(made);
            // Not a mapping of its own, which would be unmapped when freed...
            QCOMPARE(held.hblkhd, before.hblkhd);
            // ... and still in the heap, free, once freed.
            QVERIFY2(after.fordblks >= before.fordblks + bytes / 2,
                     qPrintable(QStringLiteral("%1 MiB: %2 free bytes before, %3 after")
                                    .arg(megabytes)
                                    .arg(before.fordblks)
                                    .arg(after.fordblks)));
        }
    }
};

QTEST_GUILESS_MAIN(LargeBuffersTest)
#include "tst_LargeBuffers.moc"
