#pragma once
// Typed access to the four settings files of a station folder, with the defaults that a
// missing key takes.

#include <QString>

namespace wd::settings {

inline constexpr const char* kShezhi = "shezhi.ini";
inline constexpr const char* kMoshi = "moshi.ini";
inline constexpr const char* kTsyq = "tsyq.ini";
inline constexpr const char* kKf = "kf.ini";

struct Key {
    const char* file;
    const char* section;
    const char* key;
    const char* fallback;  // replaces "default"; nullptr keeps the text "default"
};

// shezhi.ini: the station's own settings
inline constexpr Key ShopName{kShezhi, "水店名称", "值", nullptr};
inline constexpr Key ShopPhone{kShezhi, "联系电话", "值", nullptr};
inline constexpr Key ServicePhrase{kShezhi, "服务用语", "值", nullptr};
inline constexpr Key ProgramName{kShezhi, "程序名称", "值", "revodezov"};
inline constexpr Key PrintPreview{kShezhi, "打印预览", "值", "预览"};
inline constexpr Key ShipFormClosesOnSave{kShezhi, "发货确定按钮直接关闭", "值", "是"};
inline constexpr Key StockWarning{kShezhi, "库存提示", "值", "提示"};
inline constexpr Key LoadLastOrder{kShezhi, "自动加载上次订水内容", "值", "否"};
inline constexpr Key NoteTemplateStyle{kShezhi, "默认自定义打印报表样式", "类型", "样式一"};
inline constexpr Key SinglePrintMethod{kShezhi, "单张打印", "类型", "自定义报表"};
inline constexpr Key PrintOnSave{kShezhi, "开单打印", "类型", "是"};
inline constexpr Key PrintOnShip{kShezhi, "发货打印", "类型", "否"};
inline constexpr Key SettlementPaper{kShezhi, "结账报表规格", "类型", "A4"};
inline constexpr Key QLineGain{kShezhi, "Q型line增益", "类型", "2"};
inline constexpr Key AutoBackup{kShezhi, "是否自动备份", "类型", "否"};
inline constexpr Key AutoBackupPath{kShezhi, "自动备份路径", "类型", ""};
inline constexpr Key LastBackupDate{kShezhi, "最后备份时间", "值", ""};
inline constexpr Key BrandWord{kShezhi, "公司简称", "类型", "禾沐"};
inline constexpr Key CompanyName{kShezhi, "公司全称", "类型", "禾沐纯净水配送管理系统"};
inline constexpr Key CompanyPhone{kShezhi, "电话", "类型", ""};
inline constexpr Key CompanySite{kShezhi, "网站", "类型", ""};
inline constexpr Key CompanyQQ{kShezhi, "QQ", "类型", ""};
inline constexpr Key CompanyEmail{kShezhi, "EMAIL", "类型", ""};
// Serial port numbers mapped to devices, "n=path" pairs joined by ";" (see serialports.h)
inline constexpr Key SerialPorts{kShezhi, "串口设备", "值", ""};

// moshi.ini: where the database lies and whether the stock uploader runs
inline constexpr Key WorkMode{kMoshi, "工作模式", "值", "服务器"};
inline constexpr Key WorkFolder{kMoshi, "目录", "值", ""};
inline constexpr Key UploadEnabled{kMoshi, "启用上传功能", "值", "否"};
// The station database's kind: "SQLite" (the file cjs.db, as the work mode says) or "PostgreSQL"
// (a database server that every desk reaches; the password is stored packed)
inline constexpr Key DatabaseKind{kMoshi, "数据库类型", "值", "SQLite"};
inline constexpr Key DatabaseHost{kMoshi, "数据库服务器", "值", "127.0.0.1"};
inline constexpr Key DatabasePort{kMoshi, "数据库端口", "值", "5432"};
inline constexpr Key DatabaseName{kMoshi, "数据库名", "值", "waterdesk"};
inline constexpr Key DatabaseUser{kMoshi, "数据库用户", "值", "waterdesk"};
inline constexpr Key DatabasePassword{kMoshi, "数据库密码", "值", ""};

// tsyq.ini: special display mode
inline constexpr Key SpecialMode{kTsyq, "特殊要求", "类型", "0"};

// kf.ini: head-office upload; the two passwords are stored packed
inline constexpr Key HqServer{kKf, "网站服务器", "值", ""};
inline constexpr Key HqDatabase{kKf, "网站数据库名", "值", ""};
inline constexpr Key HqUser{kKf, "网站用户名", "值", ""};
inline constexpr Key HqPassword{kKf, "网站密码", "值", ""};
inline constexpr Key BranchUser{kKf, "上传总部用户名", "值", ""};
inline constexpr Key BranchPassword{kKf, "上传总部密码", "值", ""};
inline constexpr Key SettledDate{kKf, "结账日期", "值", ""};

inline constexpr const char* kServerMode = "服务器";
inline constexpr const char* kWorkstationMode = "工作站";
inline constexpr const char* kSqliteKind = "SQLite";
inline constexpr const char* kPostgresKind = "PostgreSQL";

// Reads one setting of a station folder; a missing key (or the text "default") gives its fallback.
QString get(const QString& stationFolder, const Key& key);
// The text as stored, "default" when missing.
QString raw(const QString& stationFolder, const Key& key);
// Writes one setting at once (atomically); false with the reason when it could not be written.
bool set(const QString& stationFolder, const Key& key, const QString& value, QString* error = nullptr);
QString filePath(const QString& stationFolder, const Key& key);
// Why a settings file of the folder cannot be used (one over 1 MB, one that cannot be read);
// "" when all can. A refused file reads as if every key were missing.
QString fileProblem(const QString& stationFolder);

// kf.ini passwords are kept packed; these read and write them in the clear.
QString getPacked(const QString& stationFolder, const Key& key);
bool setPacked(const QString& stationFolder, const Key& key, const QString& plain, QString* error = nullptr);

// The shezhi.ini values the program holds after login.
struct StationSettings {
    QString shopName, shopPhone, servicePhrase, programName, printPreview, shipFormClosesOnSave, stockWarning,
        loadLastOrder, noteTemplateStyle, singlePrintMethod, printOnSave, printOnShip, settlementPaper, qLineGain,
        autoBackup, autoBackupPath, lastBackupDate, brandWord, companyName, companyPhone, companySite, companyQQ,
        companyEmail;
    static StationSettings load(const QString& stationFolder);
};

}  // namespace wd::settings
