# Velto checkpoint files of any bytes (search/velto).
ph_fuzz_target(fuzz_velto_checkpoint fuzz_velto_checkpoint.cpp ph_search_velto)
