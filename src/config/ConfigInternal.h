#pragma once
// Helpers shared by the modules of the configuration layer.

#include <cstdint>

#include "runtime/ErrorHandler.h"

// Located ERROR line of a fixed text, and a located WARNING line.
#define QV_CONFIG_ERROR(text) qv_error_print_location(__FILE__, __LINE__, (text))
#define QV_CONFIG_WARNING(...) qv_log_at(QV_LOG_WARNING, __FILE__, __LINE__, __VA_ARGS__)

// Table key of an entity id.
inline uint32_t qv_config_key(int id) {
    return static_cast<uint32_t>(id);
}
