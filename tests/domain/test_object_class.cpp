// Object classes and device types.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "domain/ObjectClass.h"
#include "runtime/QVGuiMessages.h"

// A class code and its display position are separate numbers: code 3 comes last, at position 5,
// while codes 4 and 5 move up to positions 3 and 4.
TEST(ObjectClass, DisplayOrderKeywordsAndDescriptions) {
    // The description getter without a language argument depends on the current GUI language, so
    // it is fixed before any text is compared.
    qv_gui_set_lang(QV_LANG_EN_US);
    struct Row {
        int objectClass, position;
        const char *keyword, *description;
    };
    const Row rows[] = {
        {0, 0, "PERSON", "Person"}, {1, 1, "CAR", "Car"}, {2, 2, "OBJECT", "Object"},
        {4, 3, "TRAIN", ""},        {5, 4, "TRUCK", ""},  {3, 5, "", ""},
    };
    EXPECT_EQ(qv_object_class_count(), 6);
    for (const Row &row : rows) {
        EXPECT_EQ(qv_object_class_position(row.objectClass), row.position);
        EXPECT_EQ(qv_object_class_at_position(row.position), row.objectClass);
        EXPECT_TRUE(qv_object_class_is_valid(row.objectClass));
        EXPECT_STREQ(qv_object_class_get_keyword(row.objectClass), row.keyword);
        // An empty keyword or description does not make a class invalid; code 3 has neither and
        // still passes the validity check.
        EXPECT_STREQ(qv_object_class_get_description(row.objectClass, 1), row.description);
    }
    // With six classes the codes run from 0 to 5, so 6 is the first one past the end. Bad codes
    // give a readable text, not null.
    for (int bad : {-1, 6, 7}) {
        EXPECT_EQ(qv_object_class_position(bad), -1);
        EXPECT_FALSE(qv_object_class_is_valid(bad));
        EXPECT_STREQ(qv_object_class_get_keyword(bad), "Invalid Object Class");
        EXPECT_STREQ(qv_object_class_get_description_ext(bad, QV_LANG_EN_US, 1), "Invalid Object Class");
    }
    // Positions outside 0 to 5 fall back to class 3, so the result alone does not tell a caller
    // that the position was bad.
    EXPECT_EQ(qv_object_class_at_position(6), 3);
    EXPECT_EQ(qv_object_class_at_position(-1), 3);
    // The French text is compared with the message table instead of a literal, so a changed
    // translation does not break the test.
    EXPECT_STREQ(qv_object_class_get_description_ext(0, QV_LANG_FR_FR, 1),
                 qv_get_gui_text_by_code(QV_LANG_FR_FR, "KTROB0000", 1));
}

TEST(DeviceType, TableAndConnectionDefaults) {
    struct Row {
        int type, needsConnection, videoInputType, port;
        const char *user, *password;
        int maxConnections;
    };
    const Row rows[] = {
        {0, 0, 0, 0, nullptr, nullptr, -1},
        {1, 1, 42, 4000, "Administrator", "", 6},
        {2, 1, 0, 18081, "Administrator", "", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_TRUE(qv_device_type_is_valid(row.type));
        EXPECT_EQ(qv_device_type_needs_connection(row.type), row.needsConnection);
        EXPECT_EQ(qv_device_type_get_video_input_type(row.type), row.videoInputType);
        EXPECT_EQ(qv_device_type_get_default_port(row.type), row.port);
        // EXPECT_STREQ takes two null pointers as equal but null and "" as different, so type 0
        // must return null and the password of types 1 and 2 must be a real empty string.
        EXPECT_STREQ(qv_device_type_get_default_username(row.type), row.user);
        EXPECT_STREQ(qv_device_type_get_default_password(row.type), row.password);
        EXPECT_EQ(qv_device_type_get_max_num_connections(row.type), row.maxConnections);
    }
    EXPECT_STREQ(qv_device_type_get_name(1), "Halden III DVR");
    EXPECT_STRNE(qv_device_type_get_name(2), "");
    // Types 0 and 2 both have video input type 0, and the reverse lookup settles on 0. The unknown
    // value 7 gives 0 too.
    EXPECT_EQ(qv_device_type_from_video_input_type(42), 1);
    EXPECT_EQ(qv_device_type_from_video_input_type(0), 0);
    EXPECT_EQ(qv_device_type_from_video_input_type(7), 0);

    // Outside the table: refused, never read past it.
    LogCapture log;
    for (int bad : {3, -1}) {
        EXPECT_FALSE(qv_device_type_is_valid(bad));
        EXPECT_STREQ(qv_device_type_get_name(bad), "");
        EXPECT_EQ(qv_device_type_needs_connection(bad), 0);
        EXPECT_EQ(qv_device_type_get_default_port(bad), 0);
        EXPECT_EQ(qv_device_type_get_default_username(bad), nullptr);
        EXPECT_EQ(qv_device_type_get_default_password(bad), nullptr);
        EXPECT_EQ(qv_device_type_get_max_num_connections(bad), 0);
    }
    for (const char *function : {"qv_device_type_get_default_port", "qv_device_type_get_default_username",
                                 "qv_device_type_get_default_password", "qv_device_type_get_max_num_connections"})
        EXPECT_TRUE(log.contains(std::string(function) + ": type out of range")) << function;
}

// The sum over the range must be 7 and the seven listed types each give 1, so the remaining types
// add nothing to it.
TEST(DeviceType, FileKindsOfVideoInput) {
    int found = 0;
    for (int type = -1; type < 64; type++) found += qv_video_input_is_file_kind(type);
    EXPECT_EQ(found, 7);
    for (int type : {2, 3, 4, 5, 19, 40, 45}) EXPECT_EQ(qv_video_input_is_file_kind(type), 1) << type;
}
