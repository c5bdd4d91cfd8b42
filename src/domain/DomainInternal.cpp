// Helpers shared by the modules of the domain layer.
#include "domain/DomainInternal.h"

#include <string>
#include <unordered_set>

#include "runtime/ErrorHandler.h"
#include "runtime/QVMutex.h"

void qv_domain_catalogue_code(char *code, const char *prefix, int number) {
    qv_snprintf(code, QV_DOMAIN_CODE_SIZE, "%.5s%04x", prefix != nullptr ? prefix : "", static_cast<unsigned>(number));
}

namespace {

struct TextPool {
    QV_Lock mutex;
    std::unordered_set<std::string> texts QV_GUARDED_BY(mutex);  // nodes never move, so their characters stay put
};

TextPool &text_pool() {
    static TextPool *pool = new TextPool;  // never destroyed: texts may be read at exit
    return *pool;
}

}  // namespace

const char *qv_domain_pool_text(const char *text) {
    if (text == nullptr) return nullptr;
    TextPool &pool = text_pool();
    QV_LockGuard guard(pool.mutex);
    return pool.texts.emplace(text).first->c_str();
}
