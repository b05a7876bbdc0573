# pc tests
