#pragma once
// Shared by the tests of the system setup and calibration pages: shapes of the served record (multiview
// cameras, groups, mosaic channels with their points) and camera pictures of a given size.

#include <functional>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "SceneTestSupport.h"
#include "app/DlgMultiviewCalibration.h"
#include "app/SystemSetupDlg.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigGroup.h"
#include "domain/ImageJpeg.h"
#include "runtime/QVMalloc.h"

namespace systest {

// Camera ids take part in multiview: they count people through a door, with the door threshold and span
// that make the channel complete.
inline void allow_multiview(_qv_config *config, std::initializer_list<int> cameras) {
    const QV_ConfigSceneObject door[] = {{QV_SCENE_OBJECT_DOOR_THRESHOLD, 60, 260, 200, 200, 40.0f, 0.0f},
                                         {QV_SCENE_OBJECT_DOOR_SPAN, 60, 260, 120, 120, 0.0f, 70.0f}};
    for (int id : cameras) {
        EXPECT_EQ(qv_config_set_scenetype(config, id, qv_config_get_scenetype(config, id) | QV_CONFIG_SCENE_MULTIVIEW),
                  QV_OK);
        for (const QV_ConfigSceneObject &object : door) EXPECT_EQ(qv_config_add_scene_object(config, id, &object), QV_OK);
    }
}

// A group of the cameras, named.
inline void add_group(_qv_config *config, int group, const char *name, const std::vector<int> &cameras) {
    EXPECT_EQ(qv_config_add_group(config, group, QV_CONFIG_UNCHANGED, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_set_group_name(config, group, name), QV_OK);
    EXPECT_EQ(qv_config_set_group_cameras(config, group, cameras.data(), static_cast<int>(cameras.size())), QV_OK);
}

// The point pair i of a test mosaic channel: (10 + 10 i, 20 + 5 i) in camera 1, (30 + 10 i, 40 + 5 i) in camera 2.
inline QV_FeaturePoint first_point(int i) { return {10 + 10 * i, 20 + 5 * i}; }
inline QV_FeaturePoint second_point(int i) { return {30 + 10 * i, 40 + 5 * i}; }

// A mosaic channel of the two cameras with that many point pairs.
inline void add_mosaic(_qv_config *config, int channel1, int channel2, int pairs) {
    ASSERT_EQ(qv_config_add_mosaic_channel(config, channel1, channel2, QV_CONFIG_UNCHANGED, "load", 0), QV_OK);
    const int id = qv_config_find_mosaic_channel_id(config, channel1, channel2, QV_TRUE);
    ASSERT_GT(id, 0);
    for (int i = 0; i < pairs; ++i) {
        const QV_FeaturePoint p1 = first_point(i), p2 = second_point(i);
        ASSERT_EQ(qv_config_add_calib_point(config, id, &p1, &p2), QV_OK);
    }
}

// A JPEG camera picture of the gradient at that size.
inline qvtest::HttpReply picture_reply(int width, int height) {
    scenetest::Picture picture(width, height, QV_COLOR_MODEL_BGR);
    EXPECT_TRUE(picture.ok());
    scenetest::fillGradient(picture.get());
    void *bytes = nullptr;
    int length = 0;
    EXPECT_EQ(qv_get_image_jpeg_copy(0, picture.get(), &bytes, &length, 90, 1, nullptr, 0), QV_OK);
    qvtest::HttpReply reply;
    reply.contentType = "image/jpeg";
    if (bytes != nullptr) reply.body.assign(static_cast<const char *>(bytes), static_cast<size_t>(length));
    qv_free(bytes);
    return reply;
}

}  // namespace systest
