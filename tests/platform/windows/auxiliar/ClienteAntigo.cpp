// Stands for a Firebird 2.5 client library: the old entry points, without
// fb_get_master_interface.
extern "C" __declspec(dllexport) long isc_attach_database() {
    return 1;
}
