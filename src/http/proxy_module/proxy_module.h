// The module "libnuv-proxy.so": libproxy behind three C functions, so that the program itself
// does not need libproxy to start. Loaded by http/automatic_proxy.cpp.
#pragma once

extern "C" {
// A libproxy factory, or nullptr.
void* nuv_proxy_factory_new();
// libproxy's answer for the URL: a list of "direct://", "http://host:port", ... ended by nullptr,
// to be given back to nuv_proxy_free; nullptr when it has none.
char** nuv_proxy_get(void* factory, const char* url);
void nuv_proxy_free(char** proxies);
}

inline constexpr char kProxyModuleFile[] = "libnuv-proxy.so";
