// Tamper-measure parts: flagged only when read; alarm times exist only for levels above 0 and the alarm
// flag tells exactly whether there is one.
#include <cstdint>

#include "FuzzSupport.h"
#include "server/QVXmlParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    QV_CameraTamperMeasure measure{};
    int hasAlarm = -1;
    int isMeasure = -1;
    const QV_Status status = qv_xml_parse_tamper_measure(reinterpret_cast<const char *>(data), static_cast<int>(size),
                                                         &measure, &hasAlarm, &isMeasure);
    QV_FUZZ_CHECK(isMeasure == 0 || (isMeasure == 1 && status == QV_OK));
    QV_FUZZ_CHECK(measure.blurAlarmTime == nullptr || measure.blurLevel > 0);
    QV_FUZZ_CHECK(measure.blindedAlarmTime == nullptr || measure.blindedLevel > 0);
    QV_FUZZ_CHECK(measure.sceneChangeAlarmTime == nullptr || measure.sceneChangeLevel > 0);
    const bool any = measure.blurAlarmTime || measure.blindedAlarmTime || measure.sceneChangeAlarmTime;
    QV_FUZZ_CHECK(hasAlarm == (any ? 1 : 0));
    qv_camera_tamper_measure_free_times(&measure);
    return 0;
}
