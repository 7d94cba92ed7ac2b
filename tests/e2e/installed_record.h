// An installation record of the test product (Veltrin's Capturo, id 10707) as its setup writes
// one: what the installed-version and running-product checks read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/os/registry_store.h"
#include "xml/utf.h"

inline void RecordInstalledProduct(const std::string& version, const std::string& program) {
  nuv::os::RegistryStore registry;
  const std::u16string key = u"Software\\Veltrin\\Capturo";
  ASSERT_TRUE(registry.CreateKey(nuv::os::Hive::LocalMachine, nuv::os::View::Default, key));
  auto set = [&](const char16_t* name, nuv::os::RegValue value) {
    ASSERT_TRUE(
        registry.SetValue(nuv::os::Hive::LocalMachine, nuv::os::View::Default, key, name, value));
  };
  set(u"PID", nuv::os::RegValue::Dword(10707));
  set(u"InstallInfo", nuv::os::RegValue::Sz(u"1"));
  set(u"Version", nuv::os::RegValue::Sz(Utf8ToWide(version)));
  set(u"InstallName", nuv::os::RegValue::Sz(Utf8ToWide(program)));
}
