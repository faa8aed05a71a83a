// SPDX-License-Identifier: MIT
#include "common/mdl_common.h"

#include "core/code_page.h"
#include "core/profile_file.h"
#include "core/settings_file.h"
#include "lifecycle/mdl_morvent.h"
#include "platform/twips.h"

#include <cstdint>

namespace mdlCommon {
// Reads and stores settings values and centres windows, each inside mdlMorvent::recording() under
// a fixed procedure name. Reading and centring return what recording() returns, while storing
// returns whether the write itself succeeded. A single value is stored as a list of one, so both
// ways of storing share one path.
bool fncGetIniString(const QString &file, const QString &section, const QString &key,
                     QString &value)
{
    return mdlMorvent::recording(u"mdlCommon,fncGetIniString",
                                 [&] { value = core::readSettingValue(file, section, key); });
}

bool fncSetIniString(const QString &file, const QString &section, const QString &key,
                     const QString &value)
{
    return fncSetIniStrings(file, section, {{key, value}});
}

bool fncSetIniStrings(const QString &file, const QString &section,
                      const QList<std::pair<QString, QString>> &keysAndValues)
{
    // Both functions leave the same record: to the user a failed save is one failure.
    bool stored = false;
    mdlMorvent::recording(u"mdlCommon,fncSetIniString", [&] {
        // Encoding fails by throwing when the code page cannot hold a text. All of it is done
        // before the write starts, so the file is untouched then and stored stays false.
        const core::CodePage &page = core::CodePage::system();
        QList<core::ProfileEntry> entries;
        entries.reserve(keysAndValues.size());
        for (const auto &[key, value] : keysAndValues)
            entries.append({page.encode(key), page.encode(value)});
        if (core::writePrivateProfileStrings(page.encode(section), entries, page.encode(file)) !=
            0) {
            // Set only after the write has returned 0; each other way out leaves the result false.
            stored = true;
            return;
        }
        mdlMorvent::recordPending(
            QStringLiteral("0\r\nINIファイルの内容書込みに失敗しました。\r\n\r\n"
                           "mdlCommon,fncSetIniString"));
    });
    return stored;
}

bool fncObjCentering(platform::TwipsObject &container, platform::TwipsObject &window)
{
    return mdlMorvent::recording(u"mdlCommon,fncObjCentering", [&] {
        // The division is done in float, so halves survive: heights 9000 and 4001 give a Top of
        // 2499.5. A window larger than its container gets a negative position.
        const std::int16_t divisor = 2;
        const float containerHeight = container.property(u"Height");
        const float windowHeight = window.property(u"Height");
        window.setProperty(u"Top", (containerHeight - windowHeight) / divisor);
        const float containerWidth = container.property(u"Width");
        const float windowWidth = window.property(u"Width");
        window.setProperty(u"Left", (containerWidth - windowWidth) / divisor);
    });
}

} // namespace mdlCommon
