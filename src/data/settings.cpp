#include "data/settings.h"

#include "data/ini.h"
#include "data/packing.h"

#include <QDir>

namespace wd::settings {

QString filePath(const QString& stationFolder, const Key& key)
{
    return QDir(stationFolder).filePath(QString::fromUtf8(key.file));
}

QString raw(const QString& stationFolder, const Key& key)
{
    return IniFile::read(filePath(stationFolder, key), QString::fromUtf8(key.section), QString::fromUtf8(key.key));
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
    return IniFile::write(filePath(stationFolder, key), QString::fromUtf8(key.section), QString::fromUtf8(key.key),
                          value, error);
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
    IniFile f(filePath(folder, ShopName));
    f.load();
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
