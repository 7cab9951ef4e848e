#pragma once

#include <QString>
#include <QVector>

// A client version such as "1.0.0.8" or "01.00.00.09": fields of 1 to 9
// decimal digits separated by ".". Versions compare field by field as
// integers, the shorter list padded with zeros; a text that does not parse
// counts as no fields (all zeros).
class AppVersion
{
public:
    AppVersion() = default;

    // "" , "abc", "1..9" or a field of 10 digits give an invalid version.
    static AppVersion parse(const QString& text);

    bool isValid() const { return m_valid; }
    const QVector<int>& fields() const { return m_fields; }

    // Negative, 0 or positive as a is older than, equal to or newer than b.
    static int compare(const AppVersion& a, const AppVersion& b);

    // The two-digit form the dialog shows: a text of exactly four "."-separated
    // fields has each field written as an integer with at least two digits
    // ("1.0.0.8" gives "01.00.00.08"); any other text is returned unchanged.
    static QString twoDigitForm(const QString& text);

    // The version inside a version label "(version:1.0.0.8)": what follows the
    // last ":" with ")" removed.
    static QString fromVersionLabel(const QString& label);

    // True only when server parses and is newer than local; an unparsable
    // local version counts as zeros.
    static bool isNewer(const QString& server, const QString& local);

private:
    QVector<int> m_fields;
    bool m_valid = false;
};
