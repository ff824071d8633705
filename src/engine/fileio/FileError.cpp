/*
 * Builds FileError values for the POSIX and Brindell domains and formats one as a single log line
 * that ends with its domain and code.
 */
#include "FileError.h"

#include <cstring>

FileError FileError::posix(int errnum)
{
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which need not be in `buffer`.
    const char *text = strerror_r(errnum, buffer, sizeof buffer);
    return FileError{posixErrorDomain, errnum, QString::fromLocal8Bit(text)};
}

FileError FileError::brindell(qint64 code, const QString &description)
{
    return FileError{brindellErrorDomain, code, description};
}

QString fileErrorLine(const QString &message, const QString &pathOrName, const FileError &error)
{
    // No space comes before "[": "Copy failed", "a.jpg" and errno 2 give "Copy failed[a.jpg]: No
    // such file or directory (domain=POSIX code=2)".
    return message + QLatin1Char('[') + pathOrName + QStringLiteral("]: ") + error.description
           + QStringLiteral(" (domain=") + error.domain + QStringLiteral(" code=") + QString::number(error.code)
           + QLatin1Char(')');
}
