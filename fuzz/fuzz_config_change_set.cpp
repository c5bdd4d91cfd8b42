// Reads arbitrary bytes as a changes-only document, checks it against a small configuration
// and merges it into that configuration when it has no conflict; the conflicts document of a
// rejected one must be well formed.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "config/Config.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigMerge.h"
#include "config/XmlTools.h"

namespace {

// The receiver: two streams of two channels, a device, a group and a camera pair.
const char kCurrent[] =
    "<?xml version=\"1.0\"?>\n<VideoConfig version=\"5.24\"><ServerSettings><ChangeSerial>s0</ChangeSerial>"
    "<SelectedInputs><Camera>1</Camera><Camera>2</Camera><Camera>3</Camera></SelectedInputs></ServerSettings>"
    "<MultiView><CameraPair id1=\"1\" id2=\"2\"><ChangeSerial>p1</ChangeSerial></CameraPair></MultiView>"
    "<VideoStream id=\"1\" type=\"1\"><Source><AnalogCamera><ColorChannels>3</ColorChannels><Scale>2</Scale>"
    "</AnalogCamera><ChangeSerial>s1</ChangeSerial></Source><Channel id=\"1\"><ChangeSerial>c1</ChangeSerial>"
    "</Channel><Channel id=\"2\"><ChangeSerial>c2</ChangeSerial></Channel></VideoStream>"
    "<VideoStream id=\"2\" type=\"2\"><Source><AviFilename videoFilename=\"a.avi\"/><ChangeSerial>s2</ChangeSerial>"
    "</Source><deviceMaps><deviceMap deviceId=\"1\" type=\"input\" Channel=\"0\"><ChangeSerial>m1</ChangeSerial>"
    "</deviceMap></deviceMaps><Channel id=\"3\"><ChangeSerial>c3</ChangeSerial></Channel></VideoStream>"
    "<devices><device deviceId=\"1\" typeId=\"0\"><ChangeSerial>d1</ChangeSerial><host port=\"80\"/></device>"
    "</devices><CameraGroups><cameraGroup><number>1</number><ChangeSerial>g1</ChangeSerial><name>A</name>"
    "<camera><number>1</number></camera><camera><number>2</number></camera></cameraGroup></CameraGroups>"
    "</VideoConfig>\n";

}  // namespace

// Builds a fresh receiver for each input, so no merge can affect a later run. The input goes
// through reading, validation and then either the conflict report or the merge; a refusal at
// reading or validation is a normal outcome and falls through to the cleanup.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 18)) return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    _qv_config *changes = nullptr;
    _qv_config *current = nullptr;
    if (qv_config_init(&changes, QV_FALSE, QV_FALSE) != QV_OK) return 0;
    QV_FUZZ_CHECK(qv_config_init(&current, QV_FALSE, QV_FALSE) == QV_OK);
    // The receiver is a fixed document, so failing to read it is a broken expectation and not a
    // property of the input.
    QV_FUZZ_CHECK(qv_config_readXml(kCurrent, current, nullptr, QV_FALSE, QV_FALSE) == QV_OK);
    // The last argument differs from the call above: this text is read as a changes-only document.
    // Passing c_str() means that reading ends at the first NUL in the input.
    if (qv_config_readXml(text.c_str(), changes, nullptr, QV_FALSE, QV_TRUE) == QV_OK) {
        // Both start as null because they are freed below even when validation fails.
        QV_ConfigChannelActionList *actions = nullptr;
        QV_ConfigConflictReport *report = nullptr;
        int conflict = 0;
        // The status tells whether validation ran; conflict separately tells whether the changes
        // clash with the receiver.
        if (qv_config_validate_change_set(current, changes, &actions, &report, &conflict, QV_FALSE) == QV_OK) {
            if (conflict) {
                QV_String out{0, nullptr};
                if (qv_config_write_conflictsXml(&out, report) == QV_OK) {
                    // The text belongs to out, so out is finished only after parsing.
                    const char *document = qv_string_get_charptr_or_empty(&out);
                    _xmlDoc *doc = qv_xml_parse_memory(document, static_cast<int>(std::string(document).size()),
                                                       QV_FALSE, QV_FALSE);
                    QV_FUZZ_CHECK(doc != nullptr);
                    qv_xml_free_doc(doc);
                }
                qv_string_finish(&out);
            } else {
                // Reached only with a zero conflict flag. Nothing is compared afterwards; the
                // merge has to complete and leave both configurations fit to be finished.
                qv_config_merge_change_set(current, changes);
            }
        }
        qv_config_free_channel_actions(actions);
        qv_config_free_conflicts(report);
    }
    // Runs whether or not the text could be read, since both configurations exist by then.
    qv_config_finish(&changes);
    qv_config_finish(&current);
    return 0;
}
