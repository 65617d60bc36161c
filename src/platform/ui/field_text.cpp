/*
 * Converts field values to the text shown or edited in Brazilian form, and typed text back to
 * values. DisplayText applies the field's stored format and falls back to EditText when there is
 * none; ParseText goes the other way. Null and empty text stand for each other in both directions.
 * Dates leave through ToQt and come back through EncodeDate and EncodeTime, while stored date
 * formats are first translated to Qt's letters.
 */
#include "platform/ui/field_text.h"

#include <QDateTime>
#include <QLocale>

#include "platform/rtl/exception.h"

namespace ui {

namespace {

const QLocale& Brazil() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

QDateTime ToQt(TDateTime value) {
  TDateParts d = DecodeDate(value);
  TTimeParts t = DecodeTime(value);
  return QDateTime(QDate(d.year, d.month, d.day), QTime(t.hour, t.minute, t.second, t.millisecond));
}

// Date tokens of the stored formats: d, m, y, h, n (minutes), s, z.
QString QtDateFormat(const QString& format) {
  QString out;
  // Qt reads M as month and m as minutes, while a stored format may use m for both. An m after an
  // hour is taken as minutes: "dd/mm/yyyy hh:mm" becomes "dd/MM/yyyy hh:mm".
  bool afterHour = false;
  for (int i = 0; i < format.size(); ++i) {
    const QChar c = format[i].toLower();
    if (c == QLatin1Char('m')) out += afterHour ? QLatin1Char('m') : QLatin1Char('M');
    else if (c == QLatin1Char('n')) out += QLatin1Char('m');
    else if (c == QLatin1Char('h')) out += QLatin1Char('h');
    else out += format[i];
    // A day or year ends the time part, so in "hh:nn dd/mm" the last mm is the month again.
    if (c == QLatin1Char('h')) afterHour = true;
    else if (c == QLatin1Char('d') || c == QLatin1Char('y')) afterHour = false;
  }
  return out;
}

QString FormatNumber(double value, const QString& format) {
  // The digits after the point give the decimals and a comma anywhere turns grouping on:
  // "#,##0.00" shows 1234.5 as "1.234,50", "0.00" shows it as "1234,50".
  const int dot = format.indexOf(QLatin1Char('.'));
  int decimals = 0;
  if (dot >= 0)
    for (int i = dot + 1; i < format.size() && (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#')); ++i)
      ++decimals;
  // A copy, because the option set below must not reach the shared locale.
  QLocale locale = Brazil();
  if (!format.contains(QLatin1Char(','))) locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

}  // namespace

// The same five types that DisplayText sends through FormatNumber.
bool IsNumericField(db::TFieldType type) {
  using db::TFieldType;
  return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftLargeint ||
         type == TFieldType::ftFloat || type == TFieldType::ftBCD;
}

QString EditText(const Variant& value, db::TFieldType type) {
  using db::TFieldType;
  if (value.IsNull()) return {};
  switch (type) {
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: {
      QString s = QString::fromStdString(value.AsString());
      s.replace(QLatin1Char('.'), QLatin1Char(','));
      return s;
    }
    case TFieldType::ftDate: return ToQt(value.AsDateTime()).toString(QStringLiteral("dd/MM/yyyy"));
    case TFieldType::ftTime: return ToQt(value.AsDateTime()).toString(QStringLiteral("hh:mm:ss"));
    case TFieldType::ftDateTime: return ToQt(value.AsDateTime()).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    default: return QString::fromStdString(value.AsString());
  }
}

QString DisplayText(const Variant& value, const db::TFieldDisplay& field) {
  using db::TFieldType;
  if (value.IsNull()) return {};
  const QString format = QString::fromStdString(field.format);
  if (format.isEmpty()) return EditText(value, field.type);
  switch (field.type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: return FormatNumber(value.AsFloat(), format);
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return ToQt(value.AsDateTime()).toString(QtDateFormat(format));
    default: return QString::fromStdString(value.AsString());
  }
}

Variant ParseText(const QString& text, db::TFieldType type) {
  using db::TFieldType;
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // Declared to return Variant so that it fits the conditional expressions below, though it always
  // throws. The message quotes the text as typed, untrimmed.
  auto fail = [&]() -> Variant { throw EConvertError("'" + text.toStdString() + "' não é um valor válido"); };
  bool ok = false;
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
      int v = t.toInt(&ok);
      return ok ? Variant(int32_t{v}) : fail();
    }
    case TFieldType::ftLargeint: {
      qlonglong v = t.toLongLong(&ok);
      return ok ? Variant(int64_t{v}) : fail();
    }
    case TFieldType::ftFloat: {
      // Grouping points go before the comma becomes the decimal point: "1.234,56" becomes
      // "1234,56", then "1234.56". In the other order the decimal point would be removed too.
      double v = QString(t).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
      return ok ? Variant(v) : fail();
    }
    case TFieldType::ftBCD: {
      Currency c;
      // Cleaned as for ftFloat, but handed to Currency as text, without a double in between.
      const std::string plain = QString(t).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toStdString();
      return Currency::TryParse(plain, c) ? Variant(c) : fail();
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTime: {
      // A form must match the whole text, so the order only decides what is tried first:
      // "05/03/2024 14:30" fails the first form for want of seconds and matches the second.
      static const char* kForms[] = {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "dd/MM/yyyy", "hh:mm:ss", "hh:mm"};
      for (const char* form : kForms) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(form));
        if (!dt.isValid()) continue;
        // The date stays 0 for the forms with a time only; Qt would fill in its own default date
        // there.
        TDateTime date = 0, time = 0;
        if (QLatin1String(form).startsWith(QLatin1String("dd")))
          date = EncodeDate(dt.date().year(), dt.date().month(), dt.date().day());
        time = EncodeTime(dt.time().hour(), dt.time().minute(), dt.time().second());
        if (type == TFieldType::ftDate) return Variant::Date(date);
        if (type == TFieldType::ftTime) return Variant::Time(time);
        return Variant::DateTime(CombineDateTime(date, time));
      }
      return fail();
    }
    case TFieldType::ftBoolean: return Variant(t.toUpper() == QLatin1String("S") || t.toUpper() == QLatin1String("TRUE"));
    // Other kinds keep the spaces around the text; the trimmed copy only served to find blank
    // input.
    default: return Variant(text.toStdString());
  }
}

}  // namespace ui
