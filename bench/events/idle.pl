# An idle wait of 2 s in select().
select(undef, undef, undef, 2.0);
print "idle\n";
