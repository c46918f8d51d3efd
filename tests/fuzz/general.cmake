# Checkpoint files of the general and FAST searches, resumed by every kind of kernel.
ph_fuzz_target(fuzz_search_checkpoint fuzz_search_checkpoint.cpp ph_search_general)
