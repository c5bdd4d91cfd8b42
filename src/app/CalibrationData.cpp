// The calibration page's store of point pairs by camera map, and the colours of the pairs.
#include "app/CalibrationData.h"

namespace {

// Stores the point pairs of each camera map and picks a colour for a pair's index. The maps and
// their pair lists lie in two vectors that share positions, so whatever adds or removes a map must
// change both. Most calls name a map by its ordered channels, which indexOf turns into that shared
// position; an unknown map gives false, an empty result or zero, except in AddPoint, which creates
// it.
constexpr COLORREF kPairColors[CalibrationColor::kCount] = {
    RGB(255, 0, 0),   RGB(0, 200, 0),   RGB(0, 64, 255),  RGB(255, 220, 0), RGB(255, 0, 255), RGB(0, 230, 230),
    RGB(255, 128, 0), RGB(140, 0, 255), RGB(150, 255, 0), RGB(255, 0, 128), RGB(0, 128, 128), RGB(140, 70, 0),
    RGB(0, 0, 128),   RGB(128, 128, 0), RGB(128, 0, 0),   RGB(0, 160, 255),
};

constexpr bool colors_distinct_and_not_white() {
    for (int i = 0; i < CalibrationColor::kCount; ++i) {
        if (kPairColors[i] == RGB(255, 255, 255)) return false;
        for (int j = 0; j < i; ++j)
            if (kPairColors[i] == kPairColors[j]) return false;
    }
    return true;
}
static_assert(colors_distinct_and_not_white(), "pair colours are distinct and none is the flash colour");

}  // namespace

COLORREF CalibrationColor::GetColorFromIndex(int index) {
    // The remainder keeps the sign of the index: 17 gives slot 1, while -1 gives -1 and is moved
    // up to 15.
    int slot = index % kCount;
    if (slot < 0) slot += kCount;
    return kPairColors[slot];
}

void CalibrationData::Clear() {
    m_maps.clear();
    m_pairs.clear();
    // Ids are handed out again from 1, so an id kept from before may then name a different map.
    m_nNextMapId = 1;
}

// Order counts: (1, 2) and (2, 1) are two different maps.
int CalibrationData::indexOf(int leftChannel, int rightChannel) const {
    for (size_t i = 0; i < m_maps.size(); ++i)
        if (m_maps[i].LeftChannelId() == leftChannel && m_maps[i].RightChannelId() == rightChannel)
            return static_cast<int>(i);
    return -1;
}

int CalibrationData::AddPoint(int leftChannel, int leftX, int leftY, int rightChannel, int rightX, int rightY) {
    int at = indexOf(leftChannel, rightChannel);
    if (at < 0) {
        // Growing the vector may move the maps, so pointers from GetCameraMap or FindCameraMap
        // must not be kept across this call.
        m_maps.emplace_back(m_nNextMapId++, leftChannel, rightChannel);
        m_pairs.emplace_back();
        at = static_cast<int>(m_maps.size()) - 1;
    }
    m_pairs[at].push_back(Pair{CPoint(leftX, leftY), CPoint(rightX, rightY)});
    return static_cast<int>(m_pairs[at].size()) - 1;
}

bool CalibrationData::SetPoint(int leftChannel, int rightChannel, int index, CPoint left, CPoint right) {
    int at = indexOf(leftChannel, rightChannel);
    // The map test must come first, since a position of -1 would index m_pairs out of range.
    if (at < 0 || index < 0 || index >= static_cast<int>(m_pairs[at].size())) return false;
    m_pairs[at][index] = Pair{left, right};
    return true;
}

bool CalibrationData::RemovePoint(int leftChannel, int rightChannel, int index) {
    int at = indexOf(leftChannel, rightChannel);
    if (at < 0 || index < 0 || index >= static_cast<int>(m_pairs[at].size())) return false;
    // Later pairs drop by one index, so a colour taken from the index changes with them: pair 3
    // becomes pair 2.
    m_pairs[at].erase(m_pairs[at].begin() + index);
    return true;
}

void CalibrationData::RemoveAllPoints(int leftChannel, int rightChannel) {
    int at = indexOf(leftChannel, rightChannel);
    if (at >= 0) m_pairs[at].clear();
}

// Matches by id alone, so a copy of the map serves as well as a reference into the store.
bool CalibrationData::RemoveMap(const CameraMap &map) {
    const int id = map.MapId();  // map may be one of ours
    for (size_t i = 0; i < m_maps.size(); ++i) {
        if (m_maps[i].MapId() != id) continue;
        m_maps.erase(m_maps.begin() + static_cast<long>(i));
        // Erased at the same position as the map; otherwise every later map would read its
        // neighbour's pairs.
        m_pairs.erase(m_pairs.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

std::vector<CPoint> CalibrationData::GetCalibrationPoints(int channel, int leftChannel, int rightChannel) const {
    std::vector<CPoint> points;
    int at = indexOf(leftChannel, rightChannel);
    if (at < 0 || (channel != leftChannel && channel != rightChannel)) return points;
    points.reserve(m_pairs[at].size());
    // If both sides are the same channel, the left points are returned.
    for (const Pair &pair : m_pairs[at]) points.push_back(channel == leftChannel ? pair.left : pair.right);
    return points;
}

int CalibrationData::GetCalibrationPointCount(int leftChannel, int rightChannel) const {
    int at = indexOf(leftChannel, rightChannel);
    return at < 0 ? 0 : static_cast<int>(m_pairs[at].size());
}

// With three pairs at indexes 0 to 2 the answer is 3. Removing one brings it back to 2, the index
// the next added pair will get.
int CalibrationData::GetNextPointColorIndex(int leftChannel, int rightChannel) const {
    return GetCalibrationPointCount(leftChannel, rightChannel);
}

// Points into m_maps, so it holds only until a map is added or removed.
const CameraMap *CalibrationData::GetCameraMap(int mapId) const {
    for (const CameraMap &map : m_maps)
        if (map.MapId() == mapId) return &map;
    return nullptr;
}

const CameraMap *CalibrationData::FindCameraMap(int leftChannel, int rightChannel) const {
    int at = indexOf(leftChannel, rightChannel);
    return at < 0 ? nullptr : &m_maps[at];
}
