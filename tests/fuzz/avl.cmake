# The AVL search's targets: the A checkpoint left in place of a run's file, and the sum text of the
# "Compute Sum" command.
ph_fuzz_target(fuzz_avl_checkpoint fuzz_avl_checkpoint.cpp ph_search_avl)
ph_fuzz_target(fuzz_avl_sum_text fuzz_avl_sum_text.cpp ph_search_avl)
