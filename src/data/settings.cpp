#include "data/settings.h"

#include "data/ini.h"
#include "data/packing.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace wd::settings {

namespace {

// A settings file is read once per change: each read compares the file's identity, size and
// modification time (to the nanosecond) with the copy kept, and reads again only when they differ.
// An atomic write gives the file a new identity, so no change goes unseen.
QByteArray stampOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("missing");
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

struct Kept {
    QByteArray stamp;
    IniFile file;
    bool ok = true;
};

QMutex keptLock;
QHash<QString, Kept>& keptFiles()
{
    static QHash<QString, Kept> kept;
    return kept;
}

// The file as last read (a cheap, shared copy); *ok false when it could not be read.
IniFile loaded(const QString& path, bool* ok = nullptr)
{
    const QByteArray stamp = stampOf(path);
    QMutexLocker locker(&keptLock);
    Kept& k = keptFiles()[path];
    if (k.stamp.isEmpty() || k.stamp != stamp) {
        k.file = IniFile(path);
        k.ok = k.file.load();
        k.stamp = stamp;
    }
    if (ok)
        *ok = k.ok;
    return k.file;
}

}  // namespace

QString filePath(const QString& stationFolder, const Key& key)
{
    return QDir(stationFolder).filePath(QString::fromUtf8(key.file));
}

QString raw(const QString& stationFolder, const Key& key)
{
    return loaded(filePath(stationFolder, key)).value(QString::fromUtf8(key.section), QString::fromUtf8(key.key));
}

QString fileProblem(const QString& stationFolder)
{
    for (const char* name : {kMoshi, kShezhi, kTsyq, kKf}) {
        bool ok = true;
        const IniFile f = loaded(QDir(stationFolder).filePath(QString::fromUtf8(name)), &ok);
        if (!ok)
            return f.errorString();
    }
    return {};
}

namespace {
QString withFallback(const QString& value, const Key& key)
{
    if (value == QLatin1String(IniFile::kMissing) && key.fallback)
        return QString::fromUtf8(key.fallback);
    return value;
}
}  // namespace

QString get(const QString& stationFolder, const Key& key) { return withFallback(raw(stationFolder, key), key); }

bool set(const QString& stationFolder, const Key& key, const QString& value, QString* error)
{
    // Read afresh (another program may have written meanwhile), change, write, and keep what was
    // written: two writes within one tick of the file clock would otherwise look unchanged.
    const QString path = filePath(stationFolder, key);
    IniFile f(path);
    if (!f.load() || (f.setValue(QString::fromUtf8(key.section), QString::fromUtf8(key.key), value), !f.save())) {
        if (error)
            *error = f.errorString();
        QMutexLocker locker(&keptLock);
        keptFiles().remove(path);
        return false;
    }
    const QByteArray stamp = stampOf(path);
    QMutexLocker locker(&keptLock);
    keptFiles().insert(path, Kept{stamp, f, true});
    return true;
}

QString getPacked(const QString& stationFolder, const Key& key)
{
    const QString v = get(stationFolder, key);
    if (v == QLatin1String(IniFile::kMissing))
        return {};
    return unpackText(v);
}

bool setPacked(const QString& stationFolder, const Key& key, const QString& plain, QString* error)
{
    return set(stationFolder, key, packText(plain), error);
}

StationSettings StationSettings::load(const QString& folder)
{
    const IniFile f = loaded(filePath(folder, ShopName));
    auto v = [&](const Key& k) {
        return withFallback(f.value(QString::fromUtf8(k.section), QString::fromUtf8(k.key)), k);
    };
    StationSettings s;
    s.shopName = v(ShopName);
    s.shopPhone = v(ShopPhone);
    s.servicePhrase = v(ServicePhrase);
    s.programName = v(ProgramName);
    s.printPreview = v(PrintPreview);
    s.shipFormClosesOnSave = v(ShipFormClosesOnSave);
    s.stockWarning = v(StockWarning);
    s.loadLastOrder = v(LoadLastOrder);
    s.noteTemplateStyle = v(NoteTemplateStyle);
    s.singlePrintMethod = v(SinglePrintMethod);
    s.printOnSave = v(PrintOnSave);
    s.printOnShip = v(PrintOnShip);
    s.settlementPaper = v(SettlementPaper);
    s.qLineGain = v(QLineGain);
    s.autoBackup = v(AutoBackup);
    s.autoBackupPath = v(AutoBackupPath);
    s.lastBackupDate = v(LastBackupDate);
    s.brandWord = v(BrandWord);
    s.companyName = v(CompanyName);
    s.companyPhone = v(CompanyPhone);
    s.companySite = v(CompanySite);
    s.companyQQ = v(CompanyQQ);
    s.companyEmail = v(CompanyEmail);
    return s;
}

}  // namespace wd::settings
