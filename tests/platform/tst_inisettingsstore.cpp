/*
 * Tests IniSettingsStore and the typed helpers readIntSetting, readColorSetting and
 * writeIntSetting against a real INI file in a temporary config folder. main makes the folder and
 * points XDG_CONFIG_HOME at it before the application and any QSettings exist. One store and one
 * Wrenfold.ini are shared by all slots, so the slots depend on running in declaration order. The
 * first slot relies on no file existing yet, and the second expects exactly the three keys it
 * writes. readsAHandWrittenFile uses a file of its own.
 */
#include "inisettingsstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace murmelo::platform;

namespace {
// Returns the whole file as UTF-8 text, or an empty string when the file cannot be opened, for
// example before it exists.
QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
} // namespace

class TestIniSettingsStore : public QObject
{
    Q_OBJECT
public:
    explicit TestIniSettingsStore(const QString &configHome) : m_configHome(configHome) {}

private slots:
    void missingKeysReadAsDefaultsAndCreateNoFile();
    void writesDecimalTextToWrenfoldIni();
    void readsTheValuesItWrote();
    void unreadableValuesReadAsDefault_data();
    void unreadableValuesReadAsDefault();
    void readsAHandWrittenFile();
    void keepsKeysItWasNotAskedToWrite();

private:
    // The file the tests expect the store to write for settings::AppName inside the temporary
    // folder.
    QString iniPath() const { return m_configHome + QStringLiteral("/Wrenfold.ini"); }

    QString m_configHome;
    // A single store for the whole run, shared by every slot.
    IniSettingsStore m_store;
};

void TestIniSettingsStore::missingKeysReadAsDefaultsAndCreateNoFile()
{
    QCOMPARE(m_store.GetSetting(settings::AppName, settings::Section, settings::CacheURL,
                                QStringLiteral("built-in")),
             QStringLiteral("built-in"));
    QCOMPARE(readColorSetting(m_store, settings::NameCol, 0), 0u);
    QCOMPARE(readIntSetting(m_store, settings::IPIndex, 0, -1, 32767), 0);
    // Reading missing keys with defaults never creates the file.
    QVERIFY(!QFile::exists(iniPath()));
}

void TestIniSettingsStore::writesDecimalTextToWrenfoldIni()
{
    writeIntSetting(m_store, settings::NameCol, 255);
    // On disk at once, not only when the process ends.
    QVERIFY(fileText(iniPath()).contains(QStringLiteral("NameCol=255")));
    writeIntSetting(m_store, settings::TextCol, 0xFF0000);
    writeIntSetting(m_store, settings::IPIndex, -1);

    // SkipEmptyParts drops blank lines. Keys come out in alphabetical order, not in the order
    // written, and 0xFF0000 is stored as the decimal 16711680.
    const QStringList lines = fileText(iniPath()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines,
             QStringList({QStringLiteral("[Murmelo]"), QStringLiteral("IPIndex=-1"),
                          QStringLiteral("NameCol=255"), QStringLiteral("TextCol=16711680")}));
}

void TestIniSettingsStore::readsTheValuesItWrote()
{
    writeIntSetting(m_store, settings::NameCol, 0x123456);
    writeIntSetting(m_store, settings::IPIndex, 1);
    // A separate store instance sees the values written through m_store.
    IniSettingsStore fresh;
    QCOMPARE(readColorSetting(fresh, settings::NameCol, 0), 0x123456u);
    QCOMPARE(readIntSetting(fresh, settings::IPIndex, 0, -1, 32767), 1);
}

void TestIniSettingsStore::unreadableValuesReadAsDefault_data()
{
    QTest::addColumn<bool>("color");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");

    // Only plain decimal digits, with a leading minus allowed, are read as integers; anything else
    // gives the default 42.
    QTest::newRow("letters") << false << "abc" << 42;
    QTest::newRow("digits then letter") << false << "12x" << 42;
    QTest::newRow("empty") << false << "" << 42;
    QTest::newRow("leading space") << false << " 7" << 42;
    QTest::newRow("trailing space") << false << "7 " << 42;
    QTest::newRow("plus sign") << false << "+5" << 42;
    QTest::newRow("hexadecimal") << false << "0x10" << 42;
    QTest::newRow("lone minus") << false << "-" << 42;
    QTest::newRow("fraction") << false << "1.5" << 42;
    QTest::newRow("beyond 64 bits") << false << "99999999999999999999" << 42;
    // 40000 is above the maximum 32767 passed to readIntSetting, so the default is returned.
    QTest::newRow("beyond the range") << false << "40000" << 42;
    QTest::newRow("full-width digits") << false << QStringLiteral("\uFF17") << 42;
    // -1 is the minimum passed to readIntSetting, so it is kept.
    QTest::newRow("index -1 is kept") << false << "-1" << -1;
    // A leading zero does not mean octal: "07" reads as 7.
    QTest::newRow("leading zero is decimal") << false << "07" << 7;
    // Colours range from 0 to 16777215 (0xFFFFFF); one above, or any negative value, gives the
    // default.
    QTest::newRow("colour above white") << true << "16777216" << 42;
    QTest::newRow("negative colour") << true << "-5" << 42;
    QTest::newRow("white") << true << "16777215" << 16777215;
    QTest::newRow("black") << true << "0" << 0;
}

void TestIniSettingsStore::unreadableValuesReadAsDefault()
{
    QFETCH(bool, color);
    QFETCH(QString, stored);
    QFETCH(int, expected);

    const QString key = color ? settings::TextCol : settings::IPIndex;
    m_store.SaveSetting(settings::AppName, settings::Section, key, stored);
    // The raw text is stored and read back unchanged even when it is not a number; only the typed
    // readers fall back to 42.
    QCOMPARE(m_store.GetSetting(settings::AppName, settings::Section, key, QString()), stored);
    if (color)
        QCOMPARE(readColorSetting(m_store, key, 42), quint32(expected));
    else
        QCOMPARE(readIntSetting(m_store, key, 42, -1, 32767), expected);
}

void TestIniSettingsStore::readsAHandWrittenFile()
{
    // A file of its own, so that no earlier write of this run is cached for it.
    QFile file(m_configHome + QStringLiteral("/HandWritten.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Murmelo]\nCacheURL=http://cache.example:8080/brivet/brivet.php?a=1,2\n"
               "NameCol = 255\n[Other]\nNameCol=7\n");
    file.close();

    const QString app = QStringLiteral("HandWritten");
    // The value keeps its ':' and ',' characters, spaces around '=' are ignored, and a key of the
    // same name in another section stays separate.
    QCOMPARE(m_store.GetSetting(app, settings::Section, settings::CacheURL, QString()),
             QStringLiteral("http://cache.example:8080/brivet/brivet.php?a=1,2"));
    QCOMPARE(m_store.GetSetting(app, settings::Section, settings::NameCol, QString()),
             QStringLiteral("255"));
    QCOMPARE(m_store.GetSetting(app, QStringLiteral("Other"), settings::NameCol, QString()),
             QStringLiteral("7"));
}

void TestIniSettingsStore::keepsKeysItWasNotAskedToWrite()
{
    {
        // Put there by hand: the program reads CacheURL and never writes it.
        QSettings byHand(QSettings::IniFormat, QSettings::UserScope, settings::AppName);
        // Same format, scope and application name as the store, so this writes Murmelo/CacheURL
        // into the same Wrenfold.ini. The block ends before the store writes.
        byHand.setValue(QStringLiteral("Murmelo/CacheURL"), QStringLiteral("http://h/p.php"));
    }
    writeIntSetting(m_store, settings::NameCol, 1);
    QCOMPARE(
        m_store.GetSetting(settings::AppName, settings::Section, settings::CacheURL, QString()),
        QStringLiteral("http://h/p.php"));
    QVERIFY(fileText(iniPath()).contains(QStringLiteral("CacheURL=http://h/p.php")));
    // The trailing \n checks that NameCol is exactly 1. Without it, an earlier value such as
    // 1193046 (0x123456) would also match "NameCol=1".
    QVERIFY(fileText(iniPath()).contains(QStringLiteral("NameCol=1\n")));
}

int main(int argc, char **argv)
{
    // Returns 1 before any test runs if the temporary folder cannot be made.
    QTemporaryDir configHome;
    if (!configHome.isValid())
        return 1;
    // Qt looks up the user's configuration folder once, at the first QSettings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QCoreApplication app(argc, argv);
    TestIniSettingsStore test(configHome.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inisettingsstore.moc"
