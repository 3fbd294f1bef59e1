; dichtheit.psc: Report of a Tightness test
SIZE 14 'B'
TEXT L 170 'Tightness test'
NL
SIZE 10
LINEH 170
NL
NL
TEXT L 35 'Customer no.:'
M1.8 L 45
TEXT L 35 'Date:'
M1.2 L 55
NL
TEXT L 35 'Name:'
M1.5 L 80
NL
TEXT L 35 'Street:'
M1.6 L 80
NL
TEXT L 35 'Town:'
M1.7 L 80
NL
TEXT L 35 'Instrument:'
M1.3 L 45
TEXT L 35 'Tester:'
M1.4 L 55
NL
TEXT L 35 'Measurement no.:'
M1.11 L 45
NL
NL
SIZE 10 'B'
TEXT L 170 'Measured values'
NL
SIZE 10
B2.1 L 70
M2.1 R 30
TEXT L 3 ' '
E2.1 L 25
NL
B2.2 L 70
M2.2 R 30
TEXT L 3 ' '
E2.2 L 25
NL
B2.3 L 70
M2.3 R 30
TEXT L 3 ' '
E2.3 L 25
NL
B2.4 L 70
M2.4 R 30
TEXT L 3 ' '
E2.4 L 25
NL
B2.23 L 70
M2.23 R 30
TEXT L 3 ' '
E2.23 L 25
NL
NL
SIZE 10 'B'
TEXT L 170 'Curve'
NL
SIZE 10
TDIAG 25 100
YPOS 172
NL
TEXT L 35 'Task:'
M1.9 L 135
NL
TEXT L 35 'Remark:'
M1.10 L 135
NL
NL
NL
XPOS 110
LINEH 60
NL
XPOS 110
TEXT C 60 'Signature'
NL
