#pragma once
// Loading configurations (text in memory, files) and the older keyword text format.

#include "config/ConfigMerge.h"
#include "config/ConfigTypes.h"
#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

// Accepts a channel for the keyword writer.
typedef QV_Bool (*QV_ConfigChannelFilter)(_qv_config *config, int channelId, void *data);

// Appends the keyword text to out. board -1 writes every stream; list and filter may be null.
// A text the format cannot carry (an apostrophe, a line end, a line of 200 characters or more)
// fails the writer with 1.
QV_Status qv_config_write_nonxml(_qv_config *config, const QV_ConfigChannelActionList *list, QV_String *out, int board,
                                 QV_ConfigChannelFilter filter, void *filterData, QV_Bool withMdc);
// The key of the first line the keyword writer refuses for the record (written as qv_config_write_nonxml
// writes every stream, without list or filter) into key, or "" when every line can be written.
QV_Status qv_config_nonxml_refused_key(_qv_config *config, char *key, int keySize);
QV_Status qv_config_read_nonxml(_qv_config *config, QV_Bool checkMdc, int *guiMessage, const char *text);

// Loads text: XML when it begins with "<?xml", keyword text otherwise. The record is
// replaced only when the text was read: on failure it keeps what it held.
QV_Status qv_config_read(const char *text, _qv_config *config, QV_Bool checkMdc, int *guiMessage, QV_Bool changeSet);
// Loads a file with its integrity check and clears the change flags. guiMessage gets 15
// (not readable), 20 (another failure without a message of its own) or the reader's.
QV_Status qv_config_read_file(const char *path, _qv_config *config, int *guiMessage);
// Saves the whole sealed XML document to a file, replacing it in one step; the file is
// created with mode 0600, as it holds credentials. 3 when it cannot be written.
QV_Status qv_config_write_file(_qv_config *config, const char *path);
