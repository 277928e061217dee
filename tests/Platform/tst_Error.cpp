/*
 * Checks that a thrown value gives one readable text, whether messageOf gets the exception itself
 * or a std::exception_ptr to it. Each row wraps a value in a pointer; the test reads its text,
 * then rethrows it to try the other overload on the same object.
 */
#include "Platform/Error.h"
#include "Platform/URLError.h"

#include <QtTest>
#include <stdexcept>

using namespace halvorane;

Q_DECLARE_METATYPE(std::exception_ptr)

// The one text of a thrown value, from the value itself and from a caught pointer to it.
class TestError : public QObject {
    Q_OBJECT

private slots:
    void messageOfACaughtValue_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("an error's message, not its domain or case")
            << std::make_exception_ptr(URLFailure(URLError::timedOut)) << errorMessage(URLError::timedOut);
        QTest::newRow("an error whose text is not ASCII")
            << std::make_exception_ptr(Error("Test", 1, QString::fromUtf8("Déjà vu 📺")))
            << QString::fromUtf8("Déjà vu 📺");
        // The bytes c3 a9 are one é in UTF-8; read as Latin-1 they would become two characters.
        QTest::newRow("another exception's own text, read as UTF-8")
            << std::make_exception_ptr(std::runtime_error("no answer from caf\xc3\xa9"))
            << QString::fromUtf8("no answer from café");
        QTest::newRow("a value that is no exception")
            << std::make_exception_ptr(42) << QString("An unknown error occurred.");
        QTest::newRow("no error") << std::exception_ptr() << QString();
    }
    void messageOfACaughtValue() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(messageOf(error), text);
        // The exception itself, where there is one, gives the same text.
        if (!error)
            return;
        // Rethrowing a null pointer is undefined, hence the return above. The thrown 42 ends in
        // the empty catch, as it has no std::exception to pass on.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &caught) {
            QCOMPARE(messageOf(caught), text);
        } catch (...) {
        }
    }
};

QTEST_GUILESS_MAIN(TestError)
#include "tst_Error.moc"
