/*
 * Keeps the program's settings in QSettings, with the store chosen once when the backend is made:
 * an INI file named by an environment variable, or else the native store. Reads report a missing
 * or unconvertible value as nothing. Writes are bracketed by begin_write and end_write, whose
 * syncs bring up the storage errors that QSettings detects only when it flushes.
 */
#include "backends/qt_settings.hpp"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstdlib>

namespace vantrel {

namespace {

class qt_settings : public settings_backend {
public:
    qt_settings()
    {
        // An empty VANTREL_SETTINGS counts as unset.
        if (const char* file = std::getenv("VANTREL_SETTINGS"); file != nullptr && *file != '\0')
            store = std::make_unique<QSettings>(QString::fromLocal8Bit(file), QSettings::IniFormat);
#ifdef Q_OS_WIN
        else
            store = std::make_unique<QSettings>(
                QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Vantrel15"), QSettings::NativeFormat);
#else
        else
            store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Orvanta"), QStringLiteral("Vantrel15"));
#endif
    }

    std::optional<std::string> read_string(const std::string& name) override
    {
        const QVariant v = store->value(QString::fromStdString(name));
        if (!v.isValid())
            return std::nullopt;
        return v.toString().toStdString();
    }

    std::optional<std::int32_t> read_int(const std::string& name) override
    {
        const QVariant v = store->value(QString::fromStdString(name));
        if (!v.isValid())
            return std::nullopt;
        bool ok = false;
        const int number = v.toInt(&ok);
        // Text that is not a whole number, such as "abc", reads as no value instead of 0.
        if (!ok)
            return std::nullopt;
        return number;
    }

    bool begin_write() override
    {
        // Syncing first makes status and isWritable reflect the real store, so a read-only store
        // is refused before anything is set.
        store->sync();
        return store->isWritable() && store->status() == QSettings::NoError;
    }

    bool write_string(const std::string& name, const std::string& value) override
    {
        store->setValue(QString::fromStdString(name), QString::fromStdString(value));
        // The status here covers only the errors so far; the flush in end_write reports those that
        // happen while writing.
        return store->status() == QSettings::NoError;
    }

    bool write_int(const std::string& name, std::int32_t value) override
    {
        store->setValue(QString::fromStdString(name), value);
        return store->status() == QSettings::NoError;
    }

    bool end_write() override
    {
        store->sync();
        return store->status() == QSettings::NoError;
    }

private:
    std::unique_ptr<QSettings> store;
};

} // namespace

std::unique_ptr<settings_backend> make_qt_settings()
{
    return std::make_unique<qt_settings>();
}

} // namespace vantrel
