wlwCompiledScript
1.2.0
x
x
3
1
1
1
62
2
1	a.wlw
2	b.wlw

HÏë-o¢åÛ^‘ÔKÀo¸ü?rœé+n¡áØõ¢oóKŒÏF­û>q½ö*m¡Ê'\ŸûH‹Î»hÂP