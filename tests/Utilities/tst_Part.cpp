// Parts have no empty state: nothing that takes one needs to ask whether it is there.
#include "Utilities/Part.h"

#include <QProcess>
#include <QTest>

#include <memory>
#include <type_traits>

#include <sys/resource.h>

namespace {
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
} // namespace

// A part is no pointer: one that could be null would bring the empty state back.
static_assert(std::is_convertible_v<Part<Base>, Base &>);
static_assert(!std::is_convertible_v<Part<Base>, Base *>);
static_assert(!std::is_constructible_v<Part<Base>, Base &&>);
static_assert(!std::is_constructible_v<Part<Base>, std::nullptr_t>);

static_assert(std::is_convertible_v<std::shared_ptr<Derived>, SharedPart<Base>>);
static_assert(!std::is_constructible_v<SharedPart<Base>, std::nullptr_t>);
static_assert(!std::is_convertible_v<std::nullptr_t, SharedPart<Base>>);
static_assert(!std::is_default_constructible_v<SharedPart<Base>>);

class tst_Part : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty pointer is only known at run time; it must end the program where the part is made,
    // so it is made in a child of this executable.
    void sharedPartRefusesAnEmptyPointer_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << QStringLiteral("--empty") << true;
        QTest::newRow("held") << QStringLiteral("--held") << false;
    }

    void sharedPartRefusesAnEmptyPointer()
    {
        QFETCH(QString, pointer);
        QFETCH(bool, refused);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {pointer});
        QVERIFY(child.waitForFinished(20000));
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        if (refused) {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QVERIFY2(errors.contains(QStringLiteral("empty pointer")), qPrintable(errors));
        } else {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && (qstrcmp(argv[1], "--empty") == 0 || qstrcmp(argv[1], "--held") == 0)) {
        // The refusal aborts; a core file of it is of no use to anyone.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::shared_ptr<Derived> pointer;
        if (qstrcmp(argv[1], "--held") == 0)
            pointer = std::make_shared<Derived>();
        const SharedPart<Base> part = pointer;
        return part.get() == pointer ? 0 : 1;
    }
    tst_Part test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Part.moc"
