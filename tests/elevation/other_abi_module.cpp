// A module as another build of the program would make it: its interface version differs.
extern "C" {
__attribute__((visibility("default"))) extern const char nuv_module_abi[];
const char nuv_module_abi[] = "nuv-module-0 another build";
}
