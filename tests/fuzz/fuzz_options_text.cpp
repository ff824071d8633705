// Reads arbitrary bytes as a stored preset list and as "FIELD=VALUE" option
// settings. A preset list that decodes must encode to a list that decodes to
// the same bytes; a refused setting leaves the options unchanged.

#include "FuzzCheck.h"
#include "Options.h"

#include <QByteArray>
#include <QJsonObject>
#include <QUuid>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

QJsonObject presetFields(const Options &options)
{
    OptionsPreset preset = OptionsPreset::fromOptions(QString(), options);
    preset.id = QUuid();
    return preset.toJson();
}

bool sameOptions(const Options &a, const Options &b)
{
    return presetFields(a) == presetFields(b) && a.resumeFromManifest == b.resumeFromManifest
        && a.storageIsNetwork == b.storageIsNetwork;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto presets = decodePresetList(bytes)) {
        const QByteArray written = encodePresetList(*presets);
        const auto reread = decodePresetList(written);
        FUZZ_CHECK(reread.has_value());
        FUZZ_CHECK(encodePresetList(*reread) == written);
    }

    const QString text = QString::fromUtf8(bytes);
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString field = equals < 0 ? text : text.left(equals);
    const QString value = equals < 0 ? QString() : text.mid(equals + 1);
    Options options;
    const Options before = options;
    if (!setOptionField(options, field, value))
        FUZZ_CHECK(sameOptions(options, before));
    return 0;
}
