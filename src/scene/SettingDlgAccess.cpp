// The scene setup page's accessors for its panels: the zones of the current channel with their events
// and site-map links, the zones panel's shapes, the site map and the scene objects.
#include <algorithm>
#include <cstring>
#include <memory>

#include "app/QVConfigApp.h"
#include "config/ConfigChange.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVUtf.h"
#include "scene/GuiZoneType.h"
#include "scene/SceneObjectDialog.h"
#include "scene/SettingDlg.h"
#include "scene/SettingEventsDlg.h"
#include "scene/ZoneDialog.h"
#include "scene/ZoneMapDialog.h"
#include "scene/ZoneShapes.h"

namespace {

// Sizes of new scene objects by class (person, car, door threshold, door span).
struct ObjectSize {
    int width, height;
};
// The object class, 0 to 3, is the index here, so AddSceneObject refuses other classes before it
// reads the table. A new class needs an entry here and a wider check there.
constexpr ObjectSize kObjectSizes[] = {{20, 50}, {70, 40}, {20, 50}, {20, 50}};
// New objects get these same two values whatever their class; they fill the last two fields of the
// QV_ConfigSceneObject built in AddSceneObject.
constexpr float kObjectReal1 = 36.0f;
constexpr float kObjectReal2 = 48.0f;

// An owned core zone for the life of the object.
struct OwnedZone {
    QV_Zone *zone = nullptr;
    ~OwnedZone() {
        // Runs on the way out of AddZone after success as well as failure: the channel keeps a
        // copy of its own, so this zone stays AddZone's to release.
        if (zone != nullptr) qv_zone_finish(&zone);
    }
};

}  // namespace

// ---- zones ----

int CSettingDlg::GetNumZones() {
    // Without a current channel the count is 0, so a caller's loop over the zones does not run.
    _qv_config *config = nullptr;
    int channelId = -1;
    return GetCurrentChannel(&config, &channelId) ? qv_config_get_num_zones(config, channelId) : 0;
}

_qv_Zone *CSettingDlg::GetZoneAt(int index) {
    _qv_config *config = nullptr;
    int channelId = -1;
    // The index is tested against the zone count at this moment, so a selection that has gone
    // stale, or the -1 of GetSelectedZoneIndex, gives null and does not reach the record.
    if (index < 0 || !GetCurrentChannel(&config, &channelId)) return nullptr;
    return index < qv_config_get_num_zones(config, channelId) ? qv_config_get_at_zone(config, channelId, index) : nullptr;
}

// Searches by the zone's id, where GetZoneAt takes its position in the channel; the two numbers
// are not interchangeable.
_qv_Zone *CSettingDlg::FindZoneById(int zoneId) {
    _qv_config *config = nullptr;
    int channelId = -1;
    return GetCurrentChannel(&config, &channelId) ? qv_config_get_zone(config, channelId, zoneId) : nullptr;
}

// The panel's selected index is used directly as the position in the record, so the panel's shapes
// and the channel's zones have to stay in the same order.
_qv_Zone *CSettingDlg::GetSelectedZone() { return GetZoneAt(GetSelectedZoneIndex()); }

// Ids 1, 2 and 5 give 6: gaps are not filled. Once the zone with the largest id is deleted its
// number is handed out again, so an event still naming it would then refer to the new zone;
// DeleteZoneEvents prevents that.
int CSettingDlg::GetNextZoneId() {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!GetCurrentChannel(&config, &channelId)) return -1;
    // Starting from 0 makes the first zone of an empty channel number 1.
    int largest = 0;
    for (int i = 0; i < qv_config_get_num_zones(config, channelId); ++i)
        if (const _qv_Zone *zone = qv_config_get_at_zone(config, channelId, i))
            largest = std::max(largest, qv_zone_get_id(zone));
    return largest + 1;
}

std::unique_ptr<nsZone::CZone> CSettingDlg::AddZone(CZoneType *type, int width, int height, int x0, int y0) {
    _qv_config *config = nullptr;
    int channelId = -1;
    // A type without a core kind, an empty rectangle or no current channel ends here, before the
    // record is touched.
    if (type == nullptr || type->GetCoreType() == QV_ZONE_NONE || width <= 0 || height <= 0 ||
        !GetCurrentChannel(&config, &channelId))
        return nullptr;
    const QV_ZoneType core = type->GetCoreType();
    const int w = width, h = height;
    std::vector<POINT> points;
    // The outlines lie on the quarter lines of the rectangle, so a new shape starts inside it with
    // a margin. For 320 by 240 the quadrilateral is (80,60), (240,60), (240,180), (80,180), before
    // the rectangle's corner is added.
    if (qv_zone_type_is_quadrilateral(core))
        points = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {3 * w / 4, 3 * h / 4}, {w / 4, 3 * h / 4}};
    else if (qv_zone_type_is_uturn(core))
        points = {{w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}, {3 * w / 4, 2 * h / 4},
                  {w / 4, 2 * h / 4}, {w / 4, h / 4},         {3 * w / 4, h / 4}};
    else if (qv_zone_type_is_line(core))
        points = {{w / 2, h / 4}, {w / 2, 3 * h / 4}, {3 * w / 4, h / 2}};
    else if (qv_zone_type_is_multi_segment(core))
        points = {{w / 2, 3 * h / 4}, {w / 4, h / 2}, {3 * w / 4, h / 2}};
    else
        return nullptr;
    // The core takes the coordinates as two parallel arrays, so the points are split here and
    // moved by the corner: with x0 = 10, a point at 80 becomes 90.
    std::vector<int> xs, ys;
    for (const POINT &p : points) {
        xs.push_back(x0 + p.x);
        ys.push_back(y0 + p.y);
    }
    OwnedZone made;
    // The id is worked out while the new zone is not yet in the record, so it is larger than the
    // id of each zone already there.
    if (qv_zone_init(&made.zone, core, GetNextZoneId(), xs.data(), ys.data(), static_cast<int>(points.size())) !=
        QV_OK) {
        QV_STACK_TRACE();
        return nullptr;
    }
    (void)qv_zone_set_is_ground(made.zone, qv_zone_type_allow_img_plane(core) ? 0 : 1);
    if (qv_config_add_zone(config, channelId, made.zone) != QV_OK) {
        QV_STACK_TRACE();
        return nullptr;
    }
    // The added zone is taken to be the last one: with three zones before, the count is now 4 and
    // the index 3. The camera's current zone, the events and the shape below all rely on this
    // index.
    const int index = qv_config_get_num_zones(config, channelId) - 1;
    const int camera = m_nCurrentCamera.load();
    // The camera index is -1 while no camera is current, so it is checked before it selects an
    // array element.
    if (camera >= 0 && camera < QV_SETTING_MAX_CAMERAS) m_nCurrentZone[camera] = index;
    // Has to follow qv_config_add_zone, because AddZoneEvents reads the zone's id and type back
    // from the record.
    AddZoneEvents(index);
    // The shape shows the channel's own copy of the zone.
    return nsZone::CreateZoneShape(type, qv_config_get_at_zone(config, channelId, index));
}

// Walks the event types of the channel's product and adds one descriptor, with the default
// severity, for each type that matches the zone's type, needs exactly one zone and is marked for
// automatic adding. It does not look for events already present, so it is meant to run once for a
// new zone.
void CSettingDlg::AddZoneEvents(int zoneIndex) {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!GetCurrentChannel(&config, &channelId)) return;
    const _qv_Zone *zone = qv_config_get_at_zone(config, channelId, zoneIndex);
    if (zone == nullptr) return;
    const int zoneId = qv_zone_get_id(zone);
    const int zoneType = qv_zone_get_type(zone);
    const int product = qv_config_get_channel_product(config, channelId);
    for (int i = 0; i < qv_event_get_num_event_types_for_product(product); ++i) {
        const int type = qv_event_get_type_at_for_product(product, i);
        // A type that needs several zones cannot be filled from this one zone, so it is passed
        // over here.
        if (qv_event_get_zone_type(type) != zoneType || qv_event_get_num_zones(type) != 1 || !qv_event_get_auto_add(type))
            continue;
        _qv_EventDescriptor *descriptor = nullptr;
        if (qv_eventdescript_init(&descriptor, type, qv_event_get_default_severity(type)) != QV_OK) {
            QV_STACK_TRACE();
            return;
        }
        qv_eventdescript_set_zoneid(descriptor, 0, zoneId);
        // A refused event is traced and the loop goes on with the next type. The descriptor is
        // finished in both cases, since the record does not take it over.
        if (qv_config_add_event_descriptor(config, channelId, descriptor) != QV_OK) QV_STACK_TRACE();
        qv_eventdescript_finish(&descriptor);
    }
    // The event list holds a row count but no rows, so it has to be told to count again after the
    // channel's events change.
    if (CSettingEventsDlg *events = GetEventsDialog()) events->Refresh();
}

void CSettingDlg::DeleteZoneEvents(int zoneId) {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!GetCurrentChannel(&config, &channelId)) return;
    // The loop head has no step, because a deletion moves the following event into place i. With
    // events A, B, C of which A and B name the zone, i stays 0 through two deletions and advances
    // at C.
    for (int i = 0; i < qv_config_get_num_events(config, channelId);) {
        const _qv_EventDescriptor *descriptor = qv_config_get_at_event_descriptor(config, channelId, i);
        bool names = false;
        // An event can name the zone in any of its slots, so they are all compared. A null
        // descriptor names nothing and is stepped over.
        for (int slot = 0; slot < QV_EVENT_DESCRIPTOR_ZONES && descriptor != nullptr; ++slot)
            names = names || qv_eventdescript_get_zoneid(descriptor, slot) == zoneId;
        if (!names) {
            ++i;
            continue;
        }
        if (qv_config_delete_at_event_descriptor(config, channelId, i) != QV_OK) {
            QV_STACK_TRACE();
            // Without this step an event that cannot be deleted would be tried again without end.
            ++i;
        }
    }
    if (CSettingEventsDlg *events = GetEventsDialog()) events->Refresh();
}

// Removes the zone in three places, in this order: the events that name it, the zone in the
// record, and its shape in the zones panel.
void CSettingDlg::DeleteSelectedZone() {
    // The refresh reloads the page and its panels, so it comes before the index and the zone are
    // read; neither is carried across it.
    UpdateChannel();
    CZoneDialog *zones = GetZoneDialog();
    _qv_config *config = nullptr;
    int channelId = -1;
    if (zones == nullptr || !GetCurrentChannel(&config, &channelId)) return;
    const int index = zones->GetSelectedZoneIndex();
    const _qv_Zone *zone = GetZoneAt(index);
    if (zone == nullptr) return;
    // The id is copied out while the zone still exists, because both deletions below need it.
    const int zoneId = qv_zone_get_id(zone);
    DeleteZoneEvents(zoneId);
    // When the record refuses, the shape is left in the panel too, which keeps shape indexes and
    // zone indexes in step.
    if (qv_config_delete_zone(config, channelId, zoneId) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    zones->RemoveZoneShapeAt(index);
}

void CSettingDlg::SetChannelModified(int restartKind) {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (GetCurrentChannel(&config, &channelId) && qv_config_set_chan_modified(config, channelId, restartKind) != QV_OK)
        QV_STACK_TRACE();
}

void CSettingDlg::UpdateMapLinkage(nsZone::CZone *shape) {
    // The shape belongs to a panel of the GUI thread; a call from another thread ends here without
    // changing the link.
    if (!UI_CHECK_GUI_THREAD()) return;
    if (shape == nullptr) {
        qv_log(QV_LOG_ERROR, "Called CSettingDlg::UpdateMapLinkage with null zone");
        return;
    }
    // The shape and its core zone are matched by id, so this does not depend on the order of the
    // panel's list.
    _qv_Zone *zone = FindZoneById(shape->GetZoneId());
    if (zone == nullptr) {
        qv_log(QV_LOG_ERROR, "Could not get QVZone from pZone in CSettingDlg::UpdateMapLinkage");
        return;
    }
    QV_ZoneMapLink link;
    // The link starts out empty and is written at the end even when the shape has no map points;
    // that is how a zone loses a link it had before.
    qv_zone_map_link_clear(&link);
    if (shape->GetMapPointCount() > 0) {
        // Cut at the last whole character that fits.
        const char *name = shape->GetMapName().GetString();
        const size_t length = qv_utf8_cut_length(name, QV_ZONE_MAP_NAME_SIZE - 1);
        std::memcpy(link.name, name, length);
        // The length is at most QV_ZONE_MAP_NAME_SIZE - 1, which leaves room for this terminator.
        link.name[length] = '\0';
        // Points beyond the fixed array of the link are dropped.
        link.count = std::clamp(shape->GetNumMapPoints(), 0, QV_ZONE_MAP_POINTS);
        for (int i = 0; i < link.count; ++i) {
            const CPoint point = shape->GetMapPoint(i);
            link.points[i].x = point.x;
            link.points[i].y = point.y;
        }
    }
    qv_zone_set_map_link(zone, &link);
}

// ---- the zones panel's shapes ----

std::vector<nsZone::CZone *> CSettingDlg::GetZoneShapes() {
    CZoneDialog *zones = GetZoneDialog();
    return zones != nullptr ? zones->BuildShapeList() : std::vector<nsZone::CZone *>();
}

int CSettingDlg::GetSelectedZoneIndex() {
    CZoneDialog *zones = GetZoneDialog();
    return zones != nullptr ? zones->GetSelectedZoneIndex() : -1;
}

nsZone::CZone *CSettingDlg::GetSelectedZoneShape() {
    CZoneDialog *zones = GetZoneDialog();
    return zones != nullptr ? zones->GetSelectedShape() : nullptr;
}

void CSettingDlg::SelectZoneShape(nsZone::CZone *shape) {
    if (CZoneDialog *zones = GetZoneDialog()) zones->SelectZoneShape(shape);
}

bool CSettingDlg::IsZoneVisible(nsZone::CZone *shape, bool *isSelected) {
    // Cleared first, so the caller gets a defined answer on the early return below as well.
    if (isSelected != nullptr) *isSelected = false;
    CZoneDialog *zones = GetZoneDialog();
    if (zones == nullptr || shape == nullptr) return false;
    const bool selected = zones->IsSelectedShape(shape);
    if (isSelected != nullptr) *isSelected = selected;
    const int mask = zones->GetFilter();
    // A shape without a type has category 0, matches no filter bit and can be shown only through
    // its selection.
    const int category = shape->GetZoneType() != nullptr ? shape->GetZoneType()->m_nCategory : 0;
    // With mask 6, categories 2 and 4 are shown, and a selected shape of category 8 stays hidden.
    // With mask 7 that selected shape is shown too, because bit 0 is set.
    return (category & mask) != 0 || ((mask & 1) != 0 && selected);
}

// ---- site map ----

void CSettingDlg::SelectMap(const char *name) {
    if (CZoneMapDialog *map = GetMapDialog()) map->SelectMapByName(name);
}

CString CSettingDlg::GetCurrentMapName() {
    CZoneMapDialog *map = GetMapDialog();
    return map != nullptr ? map->GetSelectedMapName() : CString();
}

// Without an application object the upload counts as failed.
bool CSettingDlg::UploadMap(const char *path) { return m_pApp != nullptr && m_pApp->UploadMapFile(path); }

// ---- scene objects ----

int CSettingDlg::GetSceneType() {
    _qv_config *config = nullptr;
    int channelId = -1;
    // The neutral scene type is 1, not 0.
    return GetCurrentChannel(&config, &channelId) ? qv_config_get_scenetype(config, channelId) : 1;
}

QV_Status CSettingDlg::StoreSceneType(bool reload) {
    CSceneObjectDialog *objects = GetSceneObjectDialog();
    _qv_config *config = nullptr;
    int channelId = -1;
    if (objects == nullptr || !GetCurrentChannel(&config, &channelId)) return QV_BAD_PARAMETER;
    const QV_Status status = qv_config_set_scenetype(config, channelId, objects->GetSceneType());
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // The refresh loads the panels from the record, so it must come after the store, or the
    // panel's new choice would be replaced by the old one.
    if (reload) UpdateChannel();
    return QV_OK;
}

int CSettingDlg::GetNumSceneObjects() {
    _qv_config *config = nullptr;
    int channelId = -1;
    return GetCurrentChannel(&config, &channelId) ? qv_config_get_num_scene_objects(config, channelId) : 0;
}

QV_ConfigSceneObject *CSettingDlg::GetSceneObject(int index) {
    _qv_config *config = nullptr;
    int channelId = -1;
    // Positions outside the channel's list give null, so callers can pass an index without
    // checking it first.
    if (index < 0 || !GetCurrentChannel(&config, &channelId) || index >= qv_config_get_num_scene_objects(config, channelId))
        return nullptr;
    return qv_config_get_at_scene_object(config, channelId, index);
}

float CSettingDlg::GetDoorThresholdWidth() {
    _qv_config *config = nullptr;
    int channelId = -1;
    return GetCurrentChannel(&config, &channelId) ? qv_config_get_door_threshold_width(config, channelId) : 0.0f;
}

float CSettingDlg::GetDoorSpanHeight() {
    _qv_config *config = nullptr;
    int channelId = -1;
    return GetCurrentChannel(&config, &channelId) ? qv_config_get_door_span_height(config, channelId) : 0.0f;
}

// Takes the value from the panel and writes it into the record. The refresh and the handling of a
// failed status are left to the caller; the same goes for StoreDoorSpanHeight.
QV_Status CSettingDlg::StoreDoorThresholdWidth() {
    CSceneObjectDialog *objects = GetSceneObjectDialog();
    _qv_config *config = nullptr;
    int channelId = -1;
    if (objects == nullptr || !GetCurrentChannel(&config, &channelId)) return QV_BAD_PARAMETER;
    return qv_config_set_door_threshold_width(config, channelId, objects->GetDoorThresholdWidth());
}

QV_Status CSettingDlg::StoreDoorSpanHeight() {
    CSceneObjectDialog *objects = GetSceneObjectDialog();
    _qv_config *config = nullptr;
    int channelId = -1;
    if (objects == nullptr || !GetCurrentChannel(&config, &channelId)) return QV_BAD_PARAMETER;
    return qv_config_set_door_span_height(config, channelId, objects->GetDoorSpanHeight());
}

QV_Status CSettingDlg::AddSceneObject(int objectClass) {
    CSceneObjectDialog *objects = GetSceneObjectDialog();
    _qv_config *config = nullptr;
    int channelId = -1;
    if (objectClass < 0 || objectClass > 3 || objects == nullptr || !GetCurrentChannel(&config, &channelId))
        return QV_BAD_PARAMETER;
    const CSize display = objects->GetDisplaySize();
    // The object is centred in the panel's display, so a display without a size gives no place to
    // put it.
    if (display.cx < 1 || display.cy < 1) return QV_BAD_PARAMETER;
    UpdateChannel();
    const ObjectSize size = kObjectSizes[objectClass];
    // The edges are passed as left, right, top, bottom. A car of 70 by 40 in a 320 by 240 display
    // gets 160 - 35 = 125, 195, 120 - 20 = 100 and 140.
    const QV_ConfigSceneObject object{objectClass,
                                      display.cx / 2 - size.width / 2,
                                      display.cx / 2 + size.width / 2,
                                      display.cy / 2 - size.height / 2,
                                      display.cy / 2 + size.height / 2,
                                      kObjectReal1,
                                      kObjectReal2};
    const QV_Status status = qv_config_add_scene_object(config, channelId, &object);
    if (status != QV_OK) QV_STACK_TRACE();
    // Done after a refusal too, so the panel shows what the record really holds.
    objects->Reload();
    UpdateChannel();
    return status;
}

QV_Status CSettingDlg::SetSceneObject(int index, const QV_ConfigSceneObject *object) {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (object == nullptr || !GetCurrentChannel(&config, &channelId)) return QV_BAD_PARAMETER;
    // The index goes to the record as given, and the returned status tells whether it was
    // accepted.
    const QV_Status status = qv_config_set_at_scene_object(config, channelId, index, object);
    if (status != QV_OK) QV_STACK_TRACE();
    UpdateChannel();
    return status;
}

QV_Status CSettingDlg::DeleteSceneObject(int index) {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!GetCurrentChannel(&config, &channelId)) return QV_BAD_PARAMETER;
    const QV_Status status = qv_config_delete_at_scene_object(config, channelId, index);
    if (status != QV_OK) QV_STACK_TRACE();
    if (CSceneObjectDialog *objects = GetSceneObjectDialog()) objects->Reload();
    UpdateChannel();
    return status;
}

QV_Status CSettingDlg::DeleteAllSceneObjects() {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!GetCurrentChannel(&config, &channelId)) return QV_BAD_PARAMETER;
    const QV_Status status = qv_config_delete_all_scene_objects(config, channelId);
    if (status != QV_OK) QV_STACK_TRACE();
    // Reloads the scene-object panel alone; unlike DeleteSceneObject, it leaves a refresh of the
    // whole page to the caller.
    if (CSceneObjectDialog *objects = GetSceneObjectDialog()) objects->Reload();
    return status;
}
