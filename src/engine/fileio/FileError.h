#pragma once
// A failed file operation as the activity log reports it: an error domain, a
// code within it and a readable description. Failures of the operating system
// carry the domain "POSIX" and the errno; the block copier has its own domain
// "Brindell" with four codes (see StreamCopy.h). Any thread.

#include <QString>

struct FileError {
    QString domain;
    qint64 code = 0;
    QString description;

    // The operating system's failure `errnum`: domain "POSIX", code errnum,
    // the system's text for it ("No such file or directory").
    static FileError posix(int errnum);
    // A failure in the "Brindell" domain.
    static FileError brindell(qint64 code, const QString &description);
};

// The error domain of the engine's own file errors.
inline const QString brindellErrorDomain = QStringLiteral("Brindell");
inline const QString posixErrorDomain = QStringLiteral("POSIX");

// One error line of the log: `message`, "[", `pathOrName`, "]: ", the
// description, " (domain=", the domain, " code=", the code, ")".
QString fileErrorLine(const QString &message, const QString &pathOrName, const FileError &error);
