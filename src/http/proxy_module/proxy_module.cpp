/*
 * Exports libproxy's factory creation, proxy query and list release as three C functions with
 * default visibility, plus an ABI marker string. Only this module links libproxy; the program does
 * not.
 */
#include "http/proxy_module/proxy_module.h"

#include <proxy.h>

#include "platform/os/own_module.h"

#define NUV_EXPORT __attribute__((visibility("default")))

extern "C" {

NUV_EXPORT extern const char nuv_module_abi[];
const char nuv_module_abi[] = NUV_MODULE_ABI;

NUV_EXPORT void* nuv_proxy_factory_new() {
  return px_proxy_factory_new();
}

NUV_EXPORT char** nuv_proxy_get(void* factory, const char* url) {
  return px_proxy_factory_get_proxies(static_cast<pxProxyFactory*>(factory), url);
}

NUV_EXPORT void nuv_proxy_free(char** proxies) {
  px_proxy_factory_free_proxies(proxies);
}
}
