#include "app/Model/Format.h"

#include "app/Model/Preferences.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace velto {

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(Format)
};

// The locale's long date without its weekday, with abbreviated months: "Dec 3, 2026".
QString mediumDate(const QDate& date, const QLocale& locale)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("\\s*dddd[,،]?\\s*|[,،]?\\s*dddd"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, pattern.trimmed());
}

// Key names that Qt's own catalogue leaves in English in some languages
// beside the arrows it translates. They are listed so the translation tools
// keep them in our catalogue, which is searched before Qt's. Modifiers and
// letters stay as the key caps print them.
[[maybe_unused]] constexpr const char* kKeyNames[] = {
    QT_TRANSLATE_NOOP("QShortcut", "Del"),
    QT_TRANSLATE_NOOP("QShortcut", "Ins"),
    QT_TRANSLATE_NOOP("QShortcut", "Return"),
    QT_TRANSLATE_NOOP("QShortcut", "Enter"),
    QT_TRANSLATE_NOOP("QShortcut", "Esc"),
    QT_TRANSLATE_NOOP("QShortcut", "Tab"),
    QT_TRANSLATE_NOOP("QShortcut", "Backspace"),
    QT_TRANSLATE_NOOP("QShortcut", "Space"),
    QT_TRANSLATE_NOOP("QShortcut", "Home"),
    QT_TRANSLATE_NOOP("QShortcut", "End"),
    QT_TRANSLATE_NOOP("QShortcut", "PgUp"),
    QT_TRANSLATE_NOOP("QShortcut", "PgDown"),
};

qint64 daysBefore(const QDateTime& date, const QDateTime& now)
{
    return date.date().daysTo(now.date());
}

} // namespace

namespace {

// Like the default locale and the translators it comes with, one per process.
std::optional<QString>& launchLanguage()
{
    static std::optional<QString> code;
    return code;
}

} // namespace

QString Format::language()
{
    // The language this instance was launched in; a new choice waits for the next launch.
    std::optional<QString>& code = launchLanguage();
    if (!code)
        code = AppLanguages::code(AppLanguage::system);
    return *code;
}

void Format::setLanguage(const QString& code)
{
    std::optional<QString>& launched = launchLanguage();
    if (!launched)
        launched = code;
}

QLocale Format::locale()
{
    static const QLocale value = localeFor(language(), QLocale::system());
    return value;
}

bool Format::isRTL()
{
    static const bool value = isRTL(language());
    return value;
}

QLocale Format::localeFor(const QString& language, const QLocale& system)
{
    return AppLanguages::locale(language, system);
}

bool Format::isRTL(const QString& language)
{
    return QLocale(language).textDirection() == Qt::RightToLeft;
}

QString Format::percent(double fraction)
{
    return percent(fraction, locale());
}

QString Format::percent(double fraction, const QLocale& locale)
{
    // Halves round away from zero.
    const auto whole = qint64(std::round(fraction * 100));
    if (locale.textDirection() != Qt::RightToLeft)
        return locale.toString(whole) + locale.percent();
    // Right to left the sign would go to the number's left: it is kept after
    // the number as one unit ("١٠٠٪"), without the locale's direction mark.
    QString sign = locale.percent();
    sign.remove(QChar(0x061C));
    sign.remove(QChar(0x200F));
    return leftToRight(locale.toString(whole) + sign);
}

QString Format::fileSize(qint64 bytes)
{
    return fileSize(bytes, locale());
}

QString Format::fileSize(qint64 bytes, const QLocale& locale)
{
    // Decimal units, as file managers show sizes of files; never bytes.
    const double kb = double(bytes) / 1000;
    if (kb < 999.5) {
        const qint64 whole = bytes > 0 ? std::max<qint64>(1, qint64(std::round(kb))) : qint64(std::round(kb));
        return Text::tr("%1 KB").arg(locale.toString(whole));
    }
    auto decimal = [&](double value, int digits) {
        QString text = locale.toString(value, 'f', digits);
        const QString zeros = QString(digits, locale.zeroDigit().at(0));
        if (text.endsWith(locale.decimalPoint() + zeros))
            text.chop(digits + locale.decimalPoint().size());
        return text;
    };
    const double mb = kb / 1000;
    if (mb < 999.95)
        return Text::tr("%1 MB").arg(decimal(mb, 1));
    return Text::tr("%1 GB").arg(decimal(mb / 1000, 2));
}

QString Format::number(qint64 count)
{
    return locale().toString(count);
}

QString Format::version(const QString& text)
{
    return version(text, locale());
}

QString Format::version(const QString& text, const QLocale& locale)
{
    // Only where the digits are not Latin: elsewhere a version keeps its dots,
    // whatever mark the locale writes decimals with.
    const QString mark
        = locale.zeroDigit() == QLatin1String("0") ? QStringLiteral(".") : locale.decimalPoint();
    QString shown;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            shown += locale.toString(c.digitValue());
        else if (c == u'.')
            shown += mark;
        else
            shown += c;
    }
    return shown;
}

QString Format::dateTime(const QDateTime& date, const QDateTime& now)
{
    return dateTime(date, now, locale());
}

QString Format::dateTime(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    const QString time = locale.toString(date.time(), QLocale::ShortFormat);
    const qint64 days = daysBefore(date, now);
    QString day;
    if (days == 0)
        day = Text::tr("Today");
    else if (days == 1)
        day = Text::tr("Yesterday");
    else
        day = mediumDate(date.date(), locale);
    return Text::tr("%1 at %2").arg(day, time);
}

QString Format::editedAfterWord(const QDateTime& date, const QDateTime& now)
{
    QString text = dateTime(date, now);
    const qint64 days = daysBefore(date, now);
    if ((days == 0 || days == 1) && !text.isEmpty() && text.at(0).isLetter())
        text[0] = text.at(0).toLower();
    return text;
}

QString Format::rowDate(const QDateTime& date, const QDateTime& now)
{
    return rowDate(date, now, locale());
}

QString Format::rowDate(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    const qint64 days = daysBefore(date, now);
    if (days == 0)
        return locale.toString(date.time(), QLocale::ShortFormat);
    if (days == 1)
        return Text::tr("Yesterday");
    if (days > 6)
        return locale.toString(date.date(), QLocale::ShortFormat);
    return locale.toString(date.date(), QStringLiteral("dddd"));
}

QString Format::shortcut(const QKeySequence& keys)
{
    return shortcut(keys, isRTL());
}

QString Format::shortcut(const QKeySequence& keys, bool rtl)
{
    const QString text = keys.toString(QKeySequence::NativeText);
    return rtl && !text.isEmpty() ? leftToRight(text) : text;
}

QString Format::leftToRight(const QString& text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

QString Format::separator(bool wide)
{
    return separator(wide, isRTL());
}

QString Format::separator(bool wide, bool rtl)
{
    if (rtl)
        return wide ? QStringLiteral("\u060C  ") : QStringLiteral("\u060C ");
    return wide ? QStringLiteral("  \u00B7  ") : QStringLiteral(" \u00B7 ");
}

QString Format::list(const QStringList& parts)
{
    return list(parts, isRTL());
}

QString Format::list(const QStringList& parts, bool rtl)
{
    return parts.join(rtl ? QStringLiteral("\u060C ") : QStringLiteral(", "));
}

QString Format::shortcut(Command command)
{
    return shortcut(Commands::keys(command));
}

QString Format::helpText(const QString& label, Command command)
{
    const QString keys = shortcut(command);
    return keys.isEmpty() ? label : label + QStringLiteral("  ") + keys;
}

} // namespace velto
