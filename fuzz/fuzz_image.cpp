// Picture messages: a found picture decodes into a valid image and its description gives a scale of 1 or
// more and one of the three kinds; a reply without an image part reads nothing.
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "domain/Image.h"
#include "server/QVXmlParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    std::unique_ptr<char[]> body(new char[size > 0 ? size : 1]);
    memcpy(body.get(), data, size);
    QV_Image picture;
    qv_image_init_real(&picture, nullptr, 0, nullptr, 1);
    QV_Time time{};
    int camera = -7, scale = -7, type = -7, found = -7;
    const QV_Status status =
        qv_xml_parse_image(body.get(), static_cast<int>(size), &picture, &time, &camera, &scale, &type, &found);
    QV_FUZZ_CHECK(found == 0 || found == 1);
    if (found == 0) QV_FUZZ_CHECK(camera == -7 && scale == -7 && type == -7);
    if (status == QV_OK && found == 1) {
        QV_FUZZ_CHECK(scale >= 1);
        QV_FUZZ_CHECK(type >= QV_XML_IMAGE_TYPE_INPUT && type <= QV_XML_IMAGE_TYPE_TRACKED);
        QV_FUZZ_CHECK(qv_image_get_width(&picture) > 0 && qv_image_get_height(&picture) > 0);
        QV_FUZZ_CHECK(qv_time_is_valid(&time));
    }
    qv_image_finish(&picture);
    return 0;
}
